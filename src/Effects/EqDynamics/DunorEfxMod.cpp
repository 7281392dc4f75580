/*
 * Runs a two-channel compressor plug over the front channels in blocks of 128 frames and holds the
 * upper bands back by the same look-ahead. SetFormats() tries the plug at the stream's rate, and
 * configure() sets it again at the rate of the planes. Process() lets the base class do the main
 * planes first and then delays the bands in the same buffer.
 */
#include "Effects/EqDynamics/DunorEfxMod.h"

#include <algorithm>

#include "Module/EffectTypes.h"
#include "Module/Keys/EqDynamicsKeys.h"

namespace qvapo {
namespace {

constexpr uint32_t kStartSampleRate = 48000;
constexpr uint32_t kChannels = 2;

constexpr StreamFormat plugFormat(uint32_t sampleRate) {
    return {sampleRate, kSampleTypeFloat, kChannels, 0};
}

}  // namespace

CDunorEfxMod::CDunorEfxMod()
    : CLookAheadEfxMod({.blockSize = 128,
                        .formats = Formats::ProposedOrSuggest,
                        .effect = kEffectDynamicRangeCompression}),
      source_(plugFormat(kStartSampleRate)) {
    bindEnable(QVPKEY_Dunor_Enable);
}

HRESULT CDunorEfxMod::SetFormats(EfxFormat in, EfxFormat out) {
    in.channelCount = out.channelCount = kChannels;
    in.channelMask = out.channelMask = 0;
    // The chain stops at the first refusal, so the plug is asked only about a rate which the base
    // class has accepted.
    const bool accepted = SUCCEEDED(CLookAheadEfxMod::SetFormats(in, out)) &&
                          plug_.NegotiateFormat(plugFormat(in.sampleRate)) == kStreamOk &&
                          plug_.SetFormat(plugFormat(out.sampleRate)) == kStreamOk;
    return accepted ? S_OK : E_FAIL;
}

HRESULT CDunorEfxMod::reserve() {
    // Room for the plug's longest delay. The cast drops a fraction, which the extra frame makes up
    // for: 0.0101 s at 48000 Hz would be 484.8, cut to 484, and reserved as 485.
    bands_.reserve(planeRate(), inFormat_.sampleRate,
                   static_cast<size_t>(CPlugAGCCompressor::kMaxDelaySeconds * planeRate()) + 1);
    return S_OK;
}

// Between a band split and its combine the front pair runs at the base rate, whose time constants and
// detector the plug then takes; on a whole stream above 48 kHz it keeps to its highest rate.
void CDunorEfxMod::configure() {
    plug_.NegotiateFormat(plugFormat(planeRate()));
    plug_.SetFormat(plugFormat(planeRate()));
    plug_.ResetState();
}

HRESULT CDunorEfxMod::GetSupportedOutputFormats(EfxFormat proposed, FormatList& list) {
    const HRESULT result = CLookAheadEfxMod::GetSupportedOutputFormats(proposed, list);
    if (SUCCEEDED(result))
        list.formats.front().bitsPerSample = 0;
    return result;
}

void CDunorEfxMod::clearAudio() {
    // Both delays are emptied together, or old upper bands would sound over cleared main planes.
    plug_.clearDelay();
    bands_.clear();
}

HRESULT CDunorEfxMod::Process(uint32_t frames, EfxBuffer& buffer) {
    const HRESULT result = CLookAheadEfxMod::Process(frames, buffer);
    if (SUCCEEDED(result) && isProcessing()) {
        bands_.setDelay(plug_.delayFrames());
        // Only whole blocks are delayed: of 300 frames, 300 % 128 = 44 are left out and 256 go
        // through.
        bands_.process(buffer, 0, frames - frames % blockSize_);
    }
    return result;
}

bool CDunorEfxMod::isProcessing() const { return active() && isPlaybackRate(inFormat_.sampleRate); }

void CDunorEfxMod::processBlock(std::span<float* const> channels) {
    _AUDIOBUFFER block{.frames = blockSize_};
    std::copy_n(channels.begin(), std::min(channels.size(), block.channels.size()), block.channels.begin());
    plug_.Read(block);
}

}  // namespace qvapo
