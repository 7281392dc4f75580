/*
 * Fits a stream to the output's speakers in blocks of 128 frames, by upmixing, virtualizing,
 * copying or summing to mono. reserve creates the input buffer and both renderers, and Process
 * fails without them. apply compares the new controls with the old ones, then either sets the
 * renderers up again or only hands them new parameters. Process pulls into input_, chooses one
 * route for the whole call and renders block by block. Setup and routing both rely on sourceFormat
 * and processingMask for their view of the two ends.
 */
#include "Effects/Spatial/SurroundHostEfxMod.h"

#include <algorithm>
#include <utility>

#include "DSP/Primitives/Hsp/HspSystem.h"
#include "DSP/Primitives/Kernels.h"
#include "Module/Keys/SpatialKeys.h"
#include "Module/StreamingBlocks.h"

namespace qvapo {
namespace {

// 128 frames / 192000 Hz = 666.67 microseconds, which is 6667 units when rounded up.
constexpr uint32_t kBlockDuration = 6667;  // a block at 192 kHz, in units of 100 ns
constexpr uint32_t kBandSplitGeneration = 3;

constexpr std::array kInputLayouts{kMaskMono,    kMaskStereo,  kMaskQuad,        kMask5Point1Side,
                                   kMask5Point1, kMask6Point1, kMask6Point1Side, kMask7Point1};
constexpr std::array kOutputLayouts{kMaskMono,        kMaskStereo,      kMask3Point0, kMask3Point1,
                                    kMaskQuad,        kMask5Point1Side, kMask5Point1, kMask6Point1,
                                    kMask6Point1Side, kMask7Point1};

// The mask for all speakers does not tell which ones are present, so there the channel count has
// to decide.
bool isUpmixable(const StreamFormat& source) {
    return isFrontPairOnly(source.channelMask) ||
           (source.channelMask == kMaskAllSpeakers && source.channels == 2);
}

void copySpeakers(const _AUDIOBUFFER& out, const _AUDIOBUFFER& in, uint32_t mask) {
    dsp_copy_masked_channels(out.channels.data(), in.channels.data(), mask, kSpeakerSlots, in.frames);
}

}  // namespace

CSurroundHostEfxMod::CSurroundHostEfxMod(const GUID& effect)
    : CSettingsEfxMod({.blockSize = kBlockFrames, .effect = effect}) {
    bind(headphones_, physicalSpeakers_);
    watch(PKEY_QV_SurroundHeadphone);
}

HRESULT CSurroundHostEfxMod::initialize() {
    speakersOverridden_ = read(PKEY_QV_SurroundHeadphone, 0) != 0;
    return S_OK;
}

HRESULT CSurroundHostEfxMod::GetSupportedInputFormats(EfxFormat proposed, FormatList& list) {
    return offerLayouts(kInputLayouts, proposed, list);
}

HRESULT CSurroundHostEfxMod::GetSupportedOutputFormats(EfxFormat proposed, FormatList& list) {
    return offerLayouts(kOutputLayouts, proposed, list);
}

HRESULT CSurroundHostEfxMod::offerLayouts(std::span<const uint32_t> masks, const EfxFormat& proposed,
                                          FormatList& list) {
    if (!proposed.isAc3 && proposed.channelMask == 0)
        return suggestPerChannel(proposed.withSpeakers(kMaskMono), list);
    if (!proposed.isAc3 && proposed.interleaved)
        return suggestPerChannel(proposed, list);
    return listLayouts(proposed.sampleRate, masks, list);
}

HRESULT CSurroundHostEfxMod::SetFormats(EfxFormat in, EfxFormat out) {
    // The output must name its speakers. The input may leave them out only when the output is
    // mono, because the sum to mono falls back on a default mask.
    const bool named = out.channelMask != 0 && (in.channelMask != 0 || out.channelCount == 1);
    return named ? storeLayouts(in, out) : E_FAIL;
}

HRESULT CSurroundHostEfxMod::reserve() {
    input_ = WorkBuffer(inFormat_, {.frames = frameCount_});
    renderers_ = std::make_unique<Renderers>();
    const bool reserved =
        renderers_->virtualizer.AllocateWork(kBlockFrames) && renderers_->engine.reserve(kBlockDuration);
    return reserved ? S_OK : E_OUTOFMEMORY;
}

void CSurroundHostEfxMod::release() {
    input_ = {};
    renderers_.reset();
}

uint32_t CSurroundHostEfxMod::processingMask() const {
    // A mask may name more speakers than the stream has channels.
    const uint32_t speakers = firstSpeakers(outFormat_.channelMask, outFormat_.channelCount);
    // With headphones on, a 5.1 output (0x3F) shrinks to 0x3, so the sink has two channels and the
    // other speakers stay silent. An output with no front left or right speaker, such as a lone
    // centre (0x4), keeps its own mask, so the result does not become empty.
    const uint32_t frontPair = speakers & kMaskStereo;
    return headphones_.live() && frontPair != 0 ? frontPair : speakers;
}

StreamFormat CSurroundHostEfxMod::sourceFormat() const { return toStreamFormat(inFormat_.atLeastStereo()); }

void CSurroundHostEfxMod::apply() {
    // The new controls are stored at once because both methods called below read controls_; the
    // old ones serve only for the comparison. While an upmixer exists the parameters are handed
    // over on every call, so a changed balance reaches it although balances are not compared here.
    const SurroundControls before = std::exchange(controls_, controls());
    const bool switched = controls_.upmix != before.upmix || controls_.duplicate != before.duplicate;

    // At a lock every setting counts as changed.
    if (headphones_.changed() || controls_.generation != before.generation ||
        (physicalSpeakers_.changed() && !speakersOverridden_))
        ConfigureForFormats();
    else if (switched || renderers_->engine.primary())
        ApplyParameters();
}

void CSurroundHostEfxMod::ConfigureForFormats() {
    auto& [virtualizer, engine] = *renderers_;
    const StreamFormat source = sourceFormat();
    const StreamFormat sink{source.sampleRate, kSampleTypeFloat, CountChannels(processingMask()),
                            processingMask()};

    // The old upmixer goes first, even if none replaces it: ApplyParameters and chooseRoute take
    // the presence of primary() as the sign that the stream is upmixed.
    engine.Destroy();
    virtualizer.AllocateWork(kBlockFrames);
    // A mono source counts as stereo here, so mono to 5.1 gets an upmixer. 7.1 to stereo, or an
    // output without the front pair, is set up on the virtualizer instead.
    if (isUpmixable(source) && hasPair(sink.channelMask, kFrontPair)) {
        engine.CreateUpmixer(sink, virtualizer, kBlockDuration, source.sampleRate,
                             controls_.generation == kBandSplitGeneration);
    } else {
        virtualizer.SetSampleRate(source.sampleRate);
        virtualizer.SetLayouts(sink, source);
    }
    ApplyParameters();
}

void CSurroundHostEfxMod::ApplyParameters() {
    if (renderers_->engine.primary()) {
        applyUpmixControls();
        return;
    }
    CSurroundVirtualizer& virtualizer = renderers_->virtualizer;
    virtualizer.SetTableMode(headphones_.live());
    virtualizer.SetProcessStereo(controls_.virtualize);
    virtualizer.SetMode(controls_.virtualizerMode);
    virtualizer.requestReset();
}

void CSurroundHostEfxMod::applyUpmixControls() {
    CSurroundEngine& engine = renderers_->engine;
    engine.surround()->SetLevel(controls_.duplicate);
    engine.surround()->SetMix(controls_.duplicateBalance);
    for (uint32_t entry = 0; entry < kControlEntries; ++entry) {
        engine.primary()->SetChannelLevel(entry, controls_.upmix[entry]);
        engine.primary()->SetChannelMix(entry, controls_.upmixBalance[entry]);
    }
    engine.setPassThrough(headphones_.live());
    engine.setVirtualizerMode(controls_.virtualizerMode);
    engine.setFixedFormat(controls_.fixedFormat, controls_.fixedFormatRate);
    engine.ApplyControls();
}

/// Whether a copy would lose a speaker.
bool CSurroundHostEfxMod::NeedsProcessing() const {
    const StreamFormat source = sourceFormat();
    const uint32_t output = processingMask();
    if (!isRenderableLayout(output) || source.channelMask == 0 || source.channelMask == kMaskAllSpeakers)
        return false;
    // 5.1 to stereo has 6 channels for 2 speakers and needs processing. 5.1 with back speakers
    // (0x3F) to 5.1 with side speakers (0x60F) has equal counts, but the back pair (0x30) would be
    // lost. Stereo to 5.1 loses nothing and is copied. The LFE is left out of the mask test, so
    // its absence alone is no reason to process.
    return source.channels > CountChannels(output) || (withoutLfe(source.channelMask) & ~output) != 0;
}

CSurroundHostEfxMod::Route CSurroundHostEfxMod::chooseRoute() const {
    // Mono is tested first because the sum needs neither renderer and works at rates that the
    // renderers do not take.
    if (CountChannels(processingMask()) == 1)
        return Route::SumToMono;
    if (!isPlaybackRate(inFormat_.sampleRate))
        return Route::Copy;
    CSurroundEngine& engine = renderers_->engine;
    if (engine.primary())
        return engine.active() ? Route::Upmix : Route::Copy;
    return NeedsProcessing() ? Route::Virtualize : Route::Copy;
}

HRESULT CSurroundHostEfxMod::Process(uint32_t frames, EfxBuffer& buffer) {
    if (inFormat_.channelCount == 1 && outFormat_.channelCount == 1)
        return pull(frames, buffer);
    if (!renderers_ || frames > input_.capacity())
        return E_FAIL;

    // What the upstream module does not deliver is silence, and so is every speaker that nothing writes.
    input_.clear();
    pullInto(input_, frames, buffer);
    silence(buffer, outFormat_, frames);

    _AUDIOBUFFER in{.frames = kBlockFrames, .channels = input_.descriptor().realChannels()};
    _AUDIOBUFFER out{.frames = kBlockFrames, .channels = buffer.realChannels()};
    // Every slot points to the one channel, so the renderers find equal left and right signals
    // without a copy being made.
    if (inFormat_.channelCount == 1)
        in.channels.fill(input_.descriptor().data[0]);

    const Route route = chooseRoute();
    // Only whole blocks are rendered: 300 frames give two blocks, and the last 44 keep the silence
    // written above.
    for (uint32_t left = frames; left >= kBlockFrames; left -= kBlockFrames) {
        renderBlock(route, out, in);
        advanceChannels(in.channels, kBlockFrames);
        advanceChannels(out.channels, kBlockFrames);
    }
    return S_OK;
}

void CSurroundHostEfxMod::renderBlock(Route route, _AUDIOBUFFER out, const _AUDIOBUFFER& in) {
    auto& [virtualizer, engine] = *renderers_;
    const uint32_t output = processingMask();
    const uint32_t shared = sourceFormat().channelMask & output;
    switch (route) {
        // Each input speaker is added to the single output channel, which relies on Process having
        // silenced it first. The lowest set bit of the mask is that channel's slot, so 0x4 gives
        // slot 2. This route returns early and so skips the LFE copy and finishBlock.
        case Route::SumToMono:
            forEachSpeaker(
                firstSpeakers(inFormat_.maskOrDefault(), inFormat_.channelCount), [&](size_t slot) {
                    g_pHspSystem->Mix(out.channels[std::countr_zero(output)], in.channels[slot], in.frames);
                });
            return;
        case Route::Copy: copySpeakers(out, in, shared); break;
        case Route::Upmix:
            // A result from Render is an intermediate signal that the virtualizer still has to
            // bring to the output. Null means that there is nothing more to do.
            if (const _AUDIOBUFFER* upmixed = engine.active()->Render(out, in))
                virtualizer.Process(out, *upmixed);
            break;
        case Route::Virtualize: virtualizer.Process(out, in); break;
    }
    // The upmixers and the downmixes know nothing of an LFE speaker.
    copySpeakers(out, in, shared & speakerBit(kLowFrequency));
    finishBlock(out, in);
}

}  // namespace qvapo
