/*
 * Sets up a look-ahead limiter core for the speaker layout of the output format. reserve() records
 * whether the mask is a known one, and isProcessing() needs that record, the switch and a high
 * enough rate before any audio is worked on.
 */
#include "Effects/EqDynamics/LimiterEfxMod.h"

#include <algorithm>
#include <optional>

#include "Module/EffectTypes.h"
#include "Module/Keys/EqDynamicsKeys.h"

namespace qvapo {
namespace {

constexpr uint32_t kMinSampleRate = 22050;
constexpr uint32_t kMinChannels = 2;

// Masks with the same number of speakers share a code, and 0 counts as stereo. Any other mask
// gives nullopt, which keeps the module from processing.
std::optional<limiter_ref_layout> layoutOf(uint32_t mask) {
    switch (mask) {
        case 0:
        case kMaskStereo: return LIMITER_REF_STEREO;
        case kMaskQuad:
        case kMaskSurround: return LIMITER_REF_4_CHANNELS;
        case kMask5Point1:
        case kMask5Point1Side: return LIMITER_REF_6_CHANNELS;
        case kMask6Point1:
        case kMask6Point1Side: return LIMITER_REF_7_CHANNELS;
        case kMask7Point1Wide:
        case kMask7Point1: return LIMITER_REF_8_CHANNELS;
        default: return std::nullopt;
    }
}

}  // namespace

CLimiterEfxMod::CLimiterEfxMod() : CLookAheadEfxMod({.blockSize = 1024, .effect = kEffectSpeakerProtection}) {
    bindEnable(QVPKEY_Limiter_Enable);
}

HRESULT CLimiterEfxMod::offerFormats(EfxFormat proposed, FormatList& list) {
    if (proposed.isAc3 || proposed.channelMask == kMask5Point1Side)
        return E_FAIL;
    if (!proposed.interleaved && proposed.channelCount >= kMinChannels)
        return listFormats(Formats::Proposed, proposed, list);

    // Interleaved and mono proposals get here. Mono is raised to two channels, while six stay six.
    proposed.channelCount = std::max(proposed.channelCount, kMinChannels);
    return suggestPerChannel(proposed, list);
}

HRESULT CLimiterEfxMod::reserve() {
    const std::optional layout = layoutOf(outFormat_.maskOrDefault());
    knownLayout_ = layout.has_value();
    // Read only here, so a change of the key waits for the next reserve(). An unknown mask also
    // gets the front pair, which merely gives the core a valid layout, as knownLayout_ then stops
    // the processing.
    const bool frontPairOnly = read(PKEY_QV_SharedEnable, false);
    limiter_ref_init(core_, {.layoutCode = layout && !frontPairOnly ? *layout : LIMITER_REF_FRONT_PAIR,
                             .sampleRate = static_cast<float>(inFormat_.sampleRate),
                             .blockFrames = blockSize_});
    return S_OK;
}

bool CLimiterEfxMod::isProcessing() const {
    return active() && knownLayout_ && inFormat_.sampleRate >= kMinSampleRate;
}

HRESULT CLimiterEfxMod::Process(uint32_t frames, EfxBuffer& buffer) {
    const HRESULT result = CLookAheadEfxMod::Process(frames, buffer);
    if (SUCCEEDED(result) && isProcessing())
        buffer.frames = frames;
    return result;
}

}  // namespace qvapo
