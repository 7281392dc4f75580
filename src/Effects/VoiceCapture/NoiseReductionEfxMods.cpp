/*
 * Holds two noise reducers: one gives each of up to two channels of spectra its own core, the
 * other hands whole blocks of time samples to a single core on the heap. In both, configure()
 * initialises the cores, apply() passes on the live settings, and isProcessing() also demands a
 * rate that mayProcess() accepts. The second one also logs its settings, and its variant decides
 * which of them are bound and which stored ones are logged.
 */
#include "Effects/VoiceCapture/NoiseReductionEfxMods.h"

#include <algorithm>

namespace qvapo {
namespace {

constexpr RateRange kRates{8000, 192000};
constexpr uint32_t kTdBlockSize = 64;

constexpr TracedKey kCommonKeys[] = {
    kTracedSpeakerMode,
    {QVPKEY_High_Band_Process_Enabled, "QVPKEY_High_Band_Process_Enabled", 0},
};

// The plain variant logs only this many entries from the start of kOwnKeys. A key added for both
// variants has to stand among them, and the count has to grow with it.
constexpr size_t kPlainKeyCount = 3;
constexpr TracedKey kOwnKeys[] = {
    {QVPKEY_ORIM_TDNoiseReduction_Enable, "Enable"},
    {QVPKEY_ORIM_TDNoiseReduction_AutoAdjustEnable, "AutoAdjustEnable"},
    {QVPKEY_ORIM_TDNoiseReduction_Strength, "Strength"},
    {QVPKEY_ORIM_TDNoiseReduction_CommAudioEnable, "CommAudioEnable"},
    {QVPKEY_ORIM_TDNoiseReduction_CommAudioBgEnable, "CommAudioBgEnable"},
    {QVPKEY_ORIM_TDNoiseReduction_SpeechDetectEnable, "SpeechDetectEnable"},
};

// Searched for every change, whatever the variant. The switches print without decimals here, so a
// value of 1 appears as 1, while the stored values in kOwnKeys use the default of two and show
// 1.00.
constexpr TracedKey kChangedKeys[] = {
    {QVPKEY_ORIM_TDNoiseReduction_Enable, "QVPKEY_ORIM_TDNoiseReduction_Enable", 0},
    {QVPKEY_ORIM_TDNoiseReduction_AutoAdjustEnable, "QVPKEY_ORIM_TDNoiseReduction_AutoAdjustEnable", 0},
    {QVPKEY_ORIM_TDNoiseReduction_Strength, "QVPKEY_ORIM_TDNoiseReduction_Strength"},
    {QVPKEY_ORIM_TDNoiseReduction_CommAudioEnable, "QVPKEY_ORIM_TDNoiseReduction_CommAudioEnable", 0},
    {QVPKEY_ORIM_TDNoiseReduction_CommAudioBgEnable, "QVPKEY_ORIM_TDNoiseReduction_CommAudioBgEnable", 0},
    {QVPKEY_ORIM_TDNoiseReduction_SpeechDetectEnable, "QVPKEY_ORIM_TDNoiseReduction_SpeechDetectEnable", 0},
    kTracedSpeakerMode,
};

}  // namespace

CNoiseReductionEfxMod::CNoiseReductionEfxMod() : CSpectralEfxMod(kEffectNoiseSuppression) {
    bindEnable(kNoiseReductionEnableKey);
    bind(strength_, automatic_, shared_);
    bindSpeakerMode();
}

void CNoiseReductionEfxMod::configure() {
    for (NoiseReductionState& core : cores_) {
        // Wipes the old estimates along with every parameter, so the parameters have to be set
        // again afterwards.
        core = {};
        noise_reduction_init(core, spectralConfig(), fftSize());
        noise_reduction_set_param(core, NR_SPARE_FLAG, 0);
    }
}

void CNoiseReductionEfxMod::apply() {
    // Must come before the loop: configure() replaces the cores, and parameters set earlier would
    // be lost with them.
    if (shared_.changed())
        configure();
    for (NoiseReductionState& core : cores_) {
        noise_reduction_set_param(core, NR_ENABLE, asParam(active()));
        noise_reduction_set_param(core, NR_AUTOMATIC, asParam(automatic_.live()));
        noise_reduction_set_param(core, NR_STRENGTH, strength_.live());
    }
}

bool CNoiseReductionEfxMod::isProcessing() const { return active() && mayProcess(kRates); }

void CNoiseReductionEfxMod::processSpectra(const band_table& io) {
    const size_t channels = std::min<size_t>(inFormat_.channelCount, cores_.size());
    // Positions and cores are counted apart, as a core is used up only by a position that has an
    // imaginary plane. With planes at positions 0 and 2, these get cores 0 and 1, and the loop
    // ends once c reaches 2.
    for (size_t position = 0, c = 0; position < kChannelPositions && c < channels; ++position) {
        if (io.inAux[position])
            noise_reduction_process(cores_[c++], io.in[position], io.inAux[position]);
    }
    // The cores above receive only the two planes of the spectrum, so the upper bands of a stream
    // at a multiple of the base rate are dealt with here.
    if (SampleRateMultipleIndex(inFormat_.sampleRate) > 0)
        dsp_route_channels_gain_delay(io, 0, 0, nullptr, channels, hop());
}

CTDNoiseReductionEfxMod::CTDNoiseReductionEfxMod(Variant variant)
    : CCoreEfxMod(
          {.blockSize = kTdBlockSize, .formats = Formats::PlanarFloat, .effect = kEffectNoiseSuppression}) {
    bindEnable(QVPKEY_ORIM_TDNoiseReduction_Enable);
    bind(strength_, automatic_);
    bindSpeakerMode();
    SetVariant(variant);
}

HRESULT CTDNoiseReductionEfxMod::SetVariant(Variant variant) {
    gated_ = variant == Variant::Gated;
    return S_OK;
}

HRESULT CTDNoiseReductionEfxMod::Initialize(IAPOPropertyMgr* properties) {
    // The extra settings are bound before the base class initialises. This is the one place that
    // binds them, so a later change of variant would leave the bindings as they are.
    if (gated_)
        bind(timeGate_, timeStampMs_, speechGate_);
    return CCoreEfxMod::Initialize(properties);
}

std::span<const TracedKey> CTDNoiseReductionEfxMod::ownKeys() const {
    return {kOwnKeys, gated_ ? std::size(kOwnKeys) : kPlainKeyCount};
}

HRESULT CTDNoiseReductionEfxMod::initialize() {
    // The explicit span gives both elements of the braced list the same type, which the loop needs
    // to deduce it.
    for (const auto keys : {std::span<const TracedKey>(kCommonKeys), ownKeys()})
        traceStored(logger_, "CTDNoiseReductionEfxMod::_loadProperties", keys, *properties_);
    return S_OK;
}

void CTDNoiseReductionEfxMod::onChange(const PROPERTYKEY& key, const PROPVARIANT& value) {
    traceChange(logger_, "CTDNoiseReductionEfxMod::_matchAndSetProperty", kChangedKeys, key, value);
}

void CTDNoiseReductionEfxMod::onSpeakerModeChange(uint32_t previous, uint32_t mode) {
    CCoreEfxMod::onSpeakerModeChange(previous, mode);
    // Logs the stored values again only when headphones are the old or the new mode. The pointer
    // is tested first because it is dereferenced for the call.
    if (properties_ && involvesHeadphones(previous, mode))
        traceStored(logger_, "CTDNoiseReductionEfxMod::_refreshProperties", ownKeys(), *properties_);
}

HRESULT CTDNoiseReductionEfxMod::reserve() {
    // configure(), apply() and clearAudio() dereference the core without a test, so they may run
    // only between this and release(). isProcessing() does test it and can be asked at any time.
    core_ = std::make_unique<TdNoiseReductionState>();
    return S_OK;
}

void CTDNoiseReductionEfxMod::configure() {
    // The core gets its clock as a function, which counts milliseconds since the system started
    // and wraps to 0 after about 49.7 days. The lambda adapts the Windows return type and calling
    // convention.
    td_noise_reduction_init(*core_, baseRateConfig(), voiceFftSize(inFormat_.sampleRate),
                            []() -> uint32_t { return GetTickCount(); });
    td_noise_reduction_set_param(*core_, NR_SPARE_FLAG, 0);
}

void CTDNoiseReductionEfxMod::apply() {
    td_noise_reduction_set_param(*core_, NR_ENABLE, asParam(active()));
    td_noise_reduction_set_param(*core_, NR_AUTOMATIC, asParam(automatic_.live()));
    td_noise_reduction_set_param(*core_, NR_STRENGTH, strength_.live());
    td_noise_reduction_set_param(*core_, NR_TIME_GATE, asParam(timeGate_.live()));
    td_noise_reduction_set_param(*core_, NR_TIME_STAMP, static_cast<float>(timeStampMs_.live()));
    td_noise_reduction_set_param(*core_, NR_SPEECH_GATE, asParam(speechGate_.live()));
}

bool CTDNoiseReductionEfxMod::isProcessing() const { return core_ && active() && mayProcess(kRates); }

}  // namespace qvapo
