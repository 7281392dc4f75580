/*
 * Equalises the pulled audio in place. SetFormats keeps the stream's speaker mask, and
 * ConfigureForFormats derives from it the speakers to work on, both when a format is set and when
 * a speaker setting changes later. configure builds the engine on source_, and UpdateParameters
 * passes it the settings that changed.
 */
#include "Effects/EqDynamics/MultiBandEQEfxMod.h"

#include <algorithm>
#include <cmath>

#include "DSP/Primitives/Kernels.h"
#include "Module/EffectTypes.h"
#include "Module/Keys/EqDynamicsKeys.h"
#include "Module/PlayedSpeakers.h"
#include "Module/StreamingBlocks.h"

namespace qvapo {
namespace {

/// A denormal gain would be 0 on the processing thread, and the solver takes its logarithm.
bool hasUsableGain(int32_t level) { return std::isnormal(CMultiBandEQEfxMod::CentibelToGain(level)); }

/// Half a dB either way counts as flat, which costs nothing to process.
float snapToFlat(float gain) { return gain > 0.944f && gain < 1.06f ? 1.0f : gain; }

}  // namespace

CMultiBandEQEfxMod::CMultiBandEQEfxMod()
    : CSettingsEfxMod(
          {.blockSize = kEqGlideFrames, .formats = Formats::ProposedOrSuggest, .effect = kEffectEqualizer}),
      bandLevels_(
          makeSettings<int32_t, kEqualiserBands>(QVPKEY_EQ_BandLevel, kFirstBandLevelId, {}, hasUsableGain)),
      preamp_(PKEY_QV_MultiBandEQ_1, 0, hasUsableGain) {
    bind(bandLevels_, preamp_);
    bindEnable(QVPKEY_EQ_Enable);
    bind(frontOnly_, physicalSpeakers_);
}

float CMultiBandEQEfxMod::CentibelToGain(int32_t level) { return dsp_millibels_to_linear(level); }

HRESULT CMultiBandEQEfxMod::SetFormats(EfxFormat in, EfxFormat out) {
    // Kept apart because the stored formats carry the narrowed mask: from those alone, speakers
    // that were once dropped could not come back when the settings allow them again.
    streamMask_ = CopyFormatFillMask(out, in).channelMask;
    return ConfigureForFormats(in, out);
}

HRESULT CMultiBandEQEfxMod::ConfigureForFormats(EfxFormat in, EfxFormat out) {
    const uint32_t mask = playedSpeakers(streamMask_, physicalSpeakers_.live(), frontOnly_.live());
    in = in.withSpeakers(mask);
    out = out.withSpeakers(mask);

    if (FAILED(CSettingsEfxMod::SetFormats(in, out)))
        return E_FAIL;
    StreamFormat format = toStreamFormat(in);
    format.sampleRate = planeRate();  // the base rate, in a band-split section
    // A format may arrive before configure has built the engine, and then the base class alone
    // decides. Once there is an engine, it has to accept the format too.
    const bool accepted = !equaliser_ || equaliser_->NegotiateFormat(format) == kStreamOk;
    return accepted ? S_OK : E_FAIL;
}

void CMultiBandEQEfxMod::configure() {
    source_.NegotiateFormat(kStereoStartFormat);
    StreamStatus status = kStreamOk;
    equaliser_.emplace(status, source_);
}

void CMultiBandEQEfxMod::UpdateParameters() {
    if (!equaliser_)
        return;
    if (enable_.changed())
        equaliser_->SetEnabled(active());
    if (preamp_.changed())
        equaliser_->setPreamp(CentibelToGain(preamp_.live()));
    for (size_t band = 0; band < kEqualiserBands; ++band) {
        // A level of 40 is 0.4 dB, a gain of about 1.047, which becomes exactly 1; a level of 60
        // gives about 1.072 and is kept.
        if (bandLevels_[band].changed())
            equaliser_->setBandLevel(band, snapToFlat(CentibelToGain(bandLevels_[band].live())));
    }
    // Both settings feed the speaker mask, so a change to either means negotiating again, from the
    // stored formats and the untouched streamMask_.
    if (frontOnly_.changed() || physicalSpeakers_.changed())
        ConfigureForFormats(inFormat_, outFormat_);
}

void CMultiBandEQEfxMod::clearAudio() {
    if (equaliser_)
        equaliser_->clearHistory();
}

HRESULT CMultiBandEQEfxMod::Process(uint32_t frames, EfxBuffer& buffer) {
    const HRESULT result = pull(frames, buffer);
    if (FAILED(result) || !isProcessing())
        return result;
    if (!equaliser_)
        return E_FAIL;

    // The smaller count keeps the engine within both the frames asked for and those the buffer
    // says it holds.
    _AUDIOBUFFER block{buffer.status, std::min(buffer.frames, frames), buffer.realChannels()};
    equaliser_->Read(block);
    return result;
}

}  // namespace qvapo
