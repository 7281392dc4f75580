#include "Effects/VoiceCapture/AsrcEfxMod.h"

#include <algorithm>

#include "DSP/LumoDSP/VoiceCapture/AsrcRatePairs.h"

namespace qvapo {
namespace {

constexpr uint32_t kRates[] = {8000, 11025, 16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000, 192000};

/// More output frames than the blocks of a chain's stages can hold back between them.
constexpr size_t kHeldBackFrames = 4096;

bool canConvert(uint32_t from, uint32_t to) { return from == to || findAsrcRatePair(from, to); }

/// How many times `b` goes into `a`, rounded up.
size_t timesInto(uint32_t a, uint32_t b) { return (size_t{a} + b - 1) / b; }

}  // namespace

HRESULT CAsrcEfxMod::OnPropertyChanged(PROPERTYKEY, const PROPVARIANT*, BOOL* stateChanged) {
    *stateChanged = enable_.changing();
    return S_OK;
}

HRESULT CAsrcEfxMod::ApplyPendingChanges() {
    enable_.setLive(enable_.pending());
    return S_OK;
}

HRESULT CAsrcEfxMod::SetFormats(EfxFormat in, EfxFormat out) {
    // The lists offer a layout both with its mask and without one, so negotiation may pair the two.
    const bool sameLayout = in.channelCount == out.channelCount && in.maskOrDefault() == out.maskOrDefault();
    const bool sameCoding =
        in.interleaved == out.interleaved && in.isAc3 == out.isAc3 && in.bitsPerSample == out.bitsPerSample;
    if (!sameLayout || !sameCoding || !canConvert(in.sampleRate, out.sampleRate))
        return E_FAIL;
    chain_.Create(in.channelCount, in.channelMask, in.bitsPerSample, in.sampleRate, out.sampleRate);
    return storeFormats(in, out);
}

HRESULT CAsrcEfxMod::offerFormats(EfxFormat proposed, FormatList& list) {
    list = {};
    const uint32_t ownRate = proposed.sampleRate;
    if (!proposed.isPlanarFloat() || std::ranges::count(kRates, ownRate) == 0)
        return E_FAIL;

    FormatList layouts;
    const HRESULT result = BuildSupportedFormats(MaskList::Plain, proposed, layouts);
    const auto offer = [&](uint32_t rate) {
        for (const EfxFormat& layout : layouts.formats)
            list.formats.emplace_back(layout).sampleRate = rate;
    };
    for (const uint32_t rate : kRates) {
        if (rate != ownRate && canConvert(ownRate, rate))
            offer(rate);
    }
    offer(ownRate);
    return result;
}

HRESULT CAsrcEfxMod::prepare() {
    if (inFormat_.sampleRate == outFormat_.sampleRate)
        return S_OK;
    chain_.Reset();
    chain_.discardQueued();
    backlogLimit_ =
        (timesInto(outFormat_.sampleRate, inFormat_.sampleRate) + 2) * frameCount_ + kHeldBackFrames;
    chain_.Reserve(frameCount_, backlogLimit_);
    return S_OK;
}

HRESULT CAsrcEfxMod::Process(uint32_t frames, EfxBuffer& buffer) {
    if (!upstream_ || mode_ == Mode::None)
        return E_FAIL;
    if (!converts())
        return PullUpstream(frames, buffer);

    const ChannelList list(buffer);
    const AsrcOutput channels(list.begin(), list.end());
    const bool raises = inFormat_.sampleRate < outFormat_.sampleRate;
    const HRESULT result = mode_ == Mode::IntoSection && raises     ? pullIfShort(frames, buffer, channels)
                           : mode_ == Mode::OutOfSection && !raises ? pullUntilReady(frames, buffer, channels)
                                                                    : pullOnce(frames, buffer, channels);
    buffer.frames = SUCCEEDED(result) ? frames : 0;
    return result;
}

HRESULT CAsrcEfxMod::feed(uint32_t frames, EfxBuffer& buffer, AsrcOutput channels) {
    const HRESULT result = PullUpstream(frames, buffer);
    // Only an upstream that keeps delivering faster than its rate reaches the limit, and loses a block.
    if (SUCCEEDED(result) && chain_.GetAvailable() <= backlogLimit_)
        chain_.Process(frames, channels);
    return result;
}

HRESULT CAsrcEfxMod::pullIfShort(uint32_t frames, EfxBuffer& buffer, AsrcOutput channels) {
    const HRESULT pulled = chain_.GetAvailable() < frames ? feed(frames, buffer, channels) : S_OK;
    return chain_.Read(frames, channels) ? S_OK : pulled;
}

HRESULT CAsrcEfxMod::pullUntilReady(uint32_t frames, EfxBuffer& buffer, AsrcOutput channels) {
    const size_t enough = (frames + kHeldBackFrames) * timesInto(inFormat_.sampleRate, outFormat_.sampleRate);
    for (size_t pulled = 0; pulled < enough; pulled += std::max(frames, 1u)) {
        const HRESULT result = feed(frames, buffer, channels);
        if (chain_.Read(frames, channels))
            return S_OK;
        if (FAILED(result))
            break;
    }
    return E_FAIL;
}

HRESULT CAsrcEfxMod::pullOnce(uint32_t frames, EfxBuffer& buffer, AsrcOutput channels) {
    feed(frames, buffer, channels);
    return chain_.Read(frames, channels) ? S_OK : E_PENDING;
}

}  // namespace qvapo
