#include "Effects/Utility/SimpleMixEfxMod.h"

#include <algorithm>

#include "DSP/Primitives/Hsp/HspSystem.h"
#include "Effects/Utility/Mixers.h"

namespace qvapo {
namespace {

constexpr uint32_t kLayouts[] = {kMaskMono,    kMaskStereo,      kMask3Point0,     kMask3Point1,
                                 kMaskQuad,    kMaskSurround,    kMask5Point1Side, kMask5Point1,
                                 kMask6Point1, kMask6Point1Side, kMask7Point1};

constexpr float kSplitGain = 0.707f;

/// The buffer's channels, with null for those outside the mask.
SpeakerSet channelsIn(uint32_t mask, const EfxBuffer& buffer) {
    SpeakerSet channels{};
    forEachChannel(buffer, [&](size_t slot, float* samples) {
        if (mask & speakerBit(slot))
            channels[slot] = samples;
    });
    return channels;
}

void addTo(float* target, const float* source, uint32_t frames, float gain = 1) {
    if (target)
        g_pHspSystem->MixScaled(target, source, frames, gain);
}

void foldToOne(const SpeakerSet& output, const EfxBuffer& input, uint32_t frames) {
    for (float* speaker : output) {
        if (speaker)
            forEachChannel(input, [&](size_t, const float* samples) { addTo(speaker, samples, frames); });
    }
}

/// The front pair comes first in slot order, so it is copied before anything is added to it.
void foldToFront(const SpeakerSet& output, const EfxBuffer& input, uint32_t frames) {
    forEachChannel(input, [&](size_t slot, const float* samples) {
        const uint32_t surroundBit = speakerBit(slot) & ~kMaskStereo;
        if (output[slot]) {
            std::copy_n(samples, frames, output[slot]);
        } else if (surroundBit & kLeftSpeakers) {
            addTo(output[kFrontLeft], samples, frames);
        } else if (surroundBit & kRightSpeakers) {
            addTo(output[kFrontRight], samples, frames);
        } else {
            addTo(output[kFrontLeft], samples, frames, kSplitGain);
            addTo(output[kFrontRight], samples, frames, kSplitGain);
        }
    });
}

}  // namespace

CSimpleMixEfxMod::CSimpleMixEfxMod() : ComDerived({.blockSize = kMixBlockSize}) {
    watch(frontPairOnly_.key());
    watch(physicalSpeakers_.key());
}

HRESULT CSimpleMixEfxMod::OnPropertyChanged(PROPERTYKEY key, const PROPVARIANT* value, BOOL* stateChanged) {
    if (frontPairOnly_.accept(key, *value) || physicalSpeakers_.accept(key, *value))
        *stateChanged = TRUE;
    return S_OK;
}

bool CSimpleMixEfxMod::commitSettings() {
    frontPairOnly_.commit(false);
    physicalSpeakers_.commit(false);
    return frontPairOnly_.changed() || physicalSpeakers_.changed();
}

HRESULT CSimpleMixEfxMod::UpdateMix(bool force) {
    if (commitSettings() || force)
        SetMixFormats(inFormat_, outFormat_);
    return S_OK;
}

HRESULT CSimpleMixEfxMod::SetFormats(EfxFormat in, EfxFormat out) {
    commitSettings();  // the speaker mask of this lock is still pending
    requestedMask_ = out.channelMask;
    // The stream runs whatever the answer is, and the formats of an earlier lock would not fit it.
    return effectiveMask() != 0 ? SetMixFormats(in, out) : storeMix(in, out, requestedMask_);
}

HRESULT CSimpleMixEfxMod::SetMixFormats(EfxFormat in, EfxFormat out) {
    return storeMix(in, out, effectiveMask());
}

uint32_t CSimpleMixEfxMod::effectiveMask() const {
    const uint32_t present = requestedMask_ & physicalSpeakers_.live();
    return frontPairOnly_.live() ? present & kMaskStereo : present;
}

HRESULT CSimpleMixEfxMod::storeMix(const EfxFormat& in, EfxFormat out, uint32_t speakers) {
    out.channelMask = speakers;
    out.channelCount = CountChannels(speakers);
    return in.channelMask != 0 && speakers != 0 && canMix(in, out) ? storeFormats(in, out) : E_FAIL;
}

HRESULT CSimpleMixEfxMod::GetSupportedInputFormats(EfxFormat proposed, FormatList& list) {
    return GetSupportedOutputFormats(proposed, list);
}

HRESULT CSimpleMixEfxMod::GetSupportedOutputFormats(EfxFormat proposed, FormatList& list) {
    if (proposed.isAc3)
        return E_FAIL;
    if (proposed.channelMask == 0) {
        proposed.channelMask = kMaskMono;
        proposed.channelCount = 1;
        return suggestPerChannel(proposed, list);
    }
    if (proposed.interleaved)
        return suggestPerChannel(proposed, list);

    list = {};
    for (const uint32_t mask : kLayouts)
        list.formats.push_back(planarFloat(proposed.sampleRate, CountChannels(mask), mask));
    return S_OK;
}

HRESULT CSimpleMixEfxMod::prepare() {
    input_ = WorkBuffer(inFormat_, {.frames = frameCount_});
    return S_OK;
}

HRESULT CSimpleMixEfxMod::Process(uint32_t frames, EfxBuffer& buffer) {
    if (frames > input_.capacity())
        return E_FAIL;
    const HRESULT result = pullInto(input_, frames, buffer);

    silence(buffer, outFormat_, frames);
    const auto fold = outFormat_.channelCount == 1 ? foldToOne : foldToFront;
    fold(channelsIn(outFormat_.channelMask, buffer), input_.descriptor(), std::min(buffer.frames, frames));
    return result;
}

}  // namespace qvapo
