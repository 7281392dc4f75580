#include "Effects/EqDynamics/VantrixEfxMod.h"

#include "Module/EffectTypes.h"
#include "Module/Keys/EqDynamicsKeys.h"
#include "Module/StreamingBlocks.h"

namespace qvapo {
namespace {

constexpr int32_t kDefaultStrength = 50;
constexpr uint32_t kBlockDuration = 30000;  // 3 ms, which holds a step from 44.1 kHz up

bool isPercent(int32_t value) { return value >= 0 && value <= 100; }

EfxFormat asEngineSeesIt(EfxFormat format) {
    format.channelMask = format.maskOrDefault();
    return format.atLeastStereo();
}

}  // namespace

CVantrixEfxMod::CVantrixEfxMod()
    : CSettingsEfxMod({.blockSize = CVantrix::kStepFrames,
                       .formats = Formats::ProposedOrSuggest,
                       .effect = kEffectEqualizer}),
      strength_(QVPKEY_Vantrix_Strength, kDefaultStrength, isPercent),
      source_(kStereoStartFormat),
      vantrix_(constructionStatus_, source_, kBlockDuration) {
    bindEnable(QVPKEY_Vantrix_Enable);
    bind(strength_);
}

HRESULT CVantrixEfxMod::initialize() {
    const int32_t ceiling = read(QVPKEY_Vantrix_MaxStrength, 0);
    if (ceiling != 0 && isPercent(ceiling))
        vantrix_.SetMaxStrength(ceiling);
    return constructionStatus_ == kStreamOk ? S_OK : E_FAIL;
}

HRESULT CVantrixEfxMod::SetFormats(EfxFormat in, EfxFormat out) {
    mono_ = out.channelCount == 1;
    formatsStored_ = SUCCEEDED(CSettingsEfxMod::SetFormats(asEngineSeesIt(in), asEngineSeesIt(out)));
    return formatsStored_ && findVantrixRate(inFormat_.sampleRate) ? S_OK : E_FAIL;
}

HRESULT CVantrixEfxMod::reserve() {
    bands_.reserve(planeRate(), inFormat_.sampleRate, CVantrix::kStepFrames);
    bands_.setDelay(CVantrix::kStepFrames);
    return S_OK;
}

bool CVantrixEfxMod::takesRate(uint32_t sampleRate) {
    StreamFormat in = toStreamFormat(inFormat_);
    StreamFormat out = toStreamFormat(outFormat_);
    in.sampleRate = out.sampleRate = sampleRate;
    return vantrix_.NegotiateFormat(in) == kStreamOk && vantrix_.SetFormat(out) == kStreamOk;
}

// Only ever at a lock, so it may allocate. Should that fail, the object lets the audio pass. It starts afresh
// at the rate of its planes: in a band-split section the base rate, for which it has tables also where the
// stream's rate has none.
void CVantrixEfxMod::configure() {
    const uint32_t rate = planeRate();
    formatAccepted_ = formatsStored_ && vantrix_.ConfigureForRate(rate) && takesRate(rate);
}

void CVantrixEfxMod::apply() {
    vantrix_.SetEnabled(active());
    vantrix_.SetStrength(strength_.live());
}

void CVantrixEfxMod::clearAudio() {
    vantrix_.clearHistory();
    bands_.clear();
}

bool CVantrixEfxMod::isProcessing() const {
    return active() && formatAccepted_ && isPlaybackRate(inFormat_.sampleRate);
}

HRESULT CVantrixEfxMod::Process(uint32_t frames, EfxBuffer& buffer) {
    const HRESULT result = pull(frames, buffer);
    if (FAILED(result) || !isProcessing())
        return result;

    const SpeakerSet channels = mono_ ? SpeakerSet{buffer.data[0], buffer.data[0]} : buffer.realChannels();
    readInChunks(vantrix_, {buffer.status, frames, channels}, blockSize_, blockSize_);
    bands_.process(buffer, 0, frames - frames % CVantrix::kStepFrames);
    return result;
}

}  // namespace qvapo
