#include "Container/Chain/EffectFactory.h"

#include <new>

// Utility
#include "Effects/Utility/InterleaveEfxMod.h"
#include "Effects/Utility/PassthruEfxMod.h"
#include "Effects/Utility/SilenceOnFailureEfxMod.h"
#include "Effects/Utility/SwapEfxMod.h"

// Utility: mixers, rate conversion, dump and injection
#include "Effects/Utility/DataDumpEfxMod.h"
#include "Effects/Utility/DataInjectEfxMod.h"
#include "Effects/Utility/GossettSmithSRCEfxMod.h"
#include "Effects/Utility/SimpleMixEfxMod.h"
#include "Effects/Utility/TestmixEfxMod.h"

// Utility: fixed rates
#include "Effects/Utility/FixedSrEfxMod.h"

// Utility: external encoders
#include "Effects/Utility/EncoderEfxMod.h"

// Equalisers and band splitting
#include "Effects/EqDynamics/BandEfxMods.h"
#include "Effects/EqDynamics/ChannelGraphicEQEfxMod.h"
#include "Effects/EqDynamics/GraphicEQEfxMod.h"
#include "Effects/EqDynamics/ParametricEQEfxMod.h"

// Levelling and limiters
#include "Effects/EqDynamics/DunorEfxMod.h"
#include "Effects/EqDynamics/LimiterEfxMod.h"
#include "Effects/EqDynamics/OrimDunorEfxMod.h"
#include "Effects/EqDynamics/OrimLimiterEfxMod.h"

// Speaker correction, dynamic restoration, multiband equaliser
#include "Effects/EqDynamics/CalibratorEfxMod.h"
#include "Effects/EqDynamics/MultiBandEQEfxMod.h"
#include "Effects/EqDynamics/OrimVantrixEfxMod.h"
#include "Effects/EqDynamics/SpeakerEQEfxMod.h"
#include "Effects/EqDynamics/VantrixEfxMod.h"

// Bass and stereo widening
#include "Effects/Spatial/BassManagementEfxMod.h"
#include "Effects/Spatial/BassMgmtEfxMod.h"
#include "Effects/Spatial/StereoEnhanceEfxMod.h"

// Speaker layouts, matrix encoding, listening direction, external upmix
#include "Effects/Spatial/AudioPositionEfxMod.h"
#include "Effects/Spatial/DTSNeoPCEfxMod.h"
#include "Effects/Spatial/MatrixEncoderEfxMod.h"
#include "Effects/Spatial/MonoEfxMods.h"
#include "Effects/Spatial/Remap5D1EfxMods.h"
#include "Effects/Spatial/SpeakerFillEfxMods.h"

// Upmix and virtual speakers
#include "Effects/Spatial/TavonEfxMod.h"

// 3-D surround
#include "Effects/Spatial/Tavon3DEfxMod.h"

// Short-time spectra and noise reduction
#include "Effects/VoiceCapture/NoiseReductionEfxMods.h"
#include "Effects/VoiceCapture/StftEfxMods.h"

// Auto-mute and microphone conditioning
#include "Effects/VoiceCapture/DcOffsetRemovalEfxMod.h"
#include "Effects/VoiceCapture/KeyClickEfxMod.h"
#include "Effects/VoiceCapture/MicSigConditionEfxMod.h"
#include "Effects/VoiceCapture/VadAutoMuteEfxMod.h"

// Asynchronous rate conversion and beam forming
#include "Effects/VoiceCapture/AsrcEfxMod.h"
#include "Effects/VoiceCapture/MicBeamEfxMods.h"

// Echo cancellation
#include "Effects/VoiceCapture/Aec/AECEfxMod.h"
#include "Effects/VoiceCapture/Aec/AECRefEfxMod.h"

// Reverb
#include "Effects/VoiceEffects/ReverbEfxMod.h"

// Voice effects and vocal suppression
#include "Effects/VoiceEffects/VocalSuppressorEfxMod.h"
#include "Effects/VoiceEffects/VoiceFXEfxMod.h"

// Pitch shift
#include "Effects/Utility/BufferingMod.h"
#include "Effects/VoiceEffects/PitchShiftEfxMod.h"

namespace qvapo {
namespace {

using Module = ComPtr<IAPOEfxMod>;

/// Creates a module from constant constructor arguments, which tell the variants of a class apart.
template <class Class, auto... arguments>
Module make(EngineInitData) {
    return makeCom<Class>(arguments...);
}

template <auto setMode, uint32_t mode>
Module makeGraphicEq(EngineInitData) {
    const auto module = makeCom<CGraphicEQEfxMod>();
    (*module.*setMode)(mode);
    return module;
}

template <uint32_t rate>
Module makeFixedRate(EngineInitData) {
    return CreateFixedSrModule(rate);
}

Module makeEncoder(EngineInitData initData) {
    const auto encoder = makeCom<CEncoderEfxMod>();
    encoder->SetEncoderInitData(initData);
    return encoder;
}

template <uint32_t upmixMode>
Module makeTavon(EngineInitData) {
    const auto module = makeCom<CTavonEfxMod>();
    module->SetUpmixMode(upmixMode);
    if (upmixMode == CSurroundVirtualizer::kModeNoCrossStage)
        module->SetFixedFormat(0, 48000);
    return module;
}

Module makeExternalUpmix(EngineInitData initData) {
    const auto upmix = makeCom<CDTSNeoPCEfxMod>();
    upmix->SetChainParam(initData);
    return upmix;
}

Module makeSpeakerFill(EngineInitData) {
    const auto fill = makeCom<CStereoSurround3EfxMod>();
    fill->SetMode(1);
    return fill;
}

Module makeBufferedPitchShift(EngineInitData) {
    const auto buffering = makeCom<CBufferingMod>();
    buffering->SetInnerModule(makeCom<CPitchShiftEfxMod>());
    return buffering;
}

struct Row {
    ModuleId id;
    Module (*create)(EngineInitData);
};

constexpr Row kRows[] = {
    // Utility
    {EFXNODE_PASSTHRU, make<CPassthruEfxMod>},
    {EFXNODE_ORIM_PASSTHRU, make<CPassthruEfxMod>},
    {EFXNODE_SWAP, make<CSwapEfxMod>},
    {EFXMOD_INTERLEAVE, make<CInterleaveEfxMod>},
    {EFXMOD_SILENCE_ON_FAILURE, make<CSilenceOnFailureEfxMod>},

    // Utility: mixers
    {EFXNODE_TESTMIX, make<CTestmixEfxMod>},
    {EFXNODE_ORIM_TESTMIX, make<CTestmixEfxMod>},
    {EFXNODE_ORIM_SIMPLEMIX, make<CSimpleMixEfxMod>},

    // Utility: band-limited rate conversion
    {EFXMOD_GOSSETT_SMITH_SRC, make<CGossettSmithSRCEfxMod>},

    // Utility: dump and injection
    {EFXMOD_DATA_DUMP, make<CDataDumpEfxMod>},
    {EFXMOD_DATA_INJECT, make<DataInjectEfxMod>},

    // Utility: fixed rates
    {EFXMOD_FIXED_SR_16K, makeFixedRate<16000>},
    {EFXMOD_FIXED_SR_48K, makeFixedRate<48000>},

    // Utility: external encoders
    {EFXNODE_ENCODER_DDLIVE, makeEncoder},
    {EFXNODE_ENCODER_DTS, makeEncoder},

    // Equalisers
    {EFXNODE_ORIM_GRAPHICEQ, makeGraphicEq<&CGraphicEQEfxMod::SetGameMode, 0>},
    {EFXNODE_ORIM_GAMEEQ, makeGraphicEq<&CGraphicEQEfxMod::SetGameMode, 1>},
    {EFXNODE_ORIM_OSTRA_GRAPHICEQ, makeGraphicEq<&CGraphicEQEfxMod::SetOstraMode, 1>},
    {EFXMOD_PRESET_GRAPHICEQ, makeGraphicEq<&CGraphicEQEfxMod::SetPresetMode, 1>},
    {EFXNODE_ORIM_PARAMETRICEQ, make<CParametricEQEfxMod>},
    {EFXNODE_ORIM_CHANNEL_GRAPHICEQ, make<CChannelGraphicEQEfxMod>},

    // Band splitting
    {EFXNODE_ORIM_BANDSPLIT, make<CBandSplitEfxMod>},
    {EFXNODE_ORIM_BANDCOMBINE, make<CBandCombineEfxMod>},

    // Levelling
    {EFXNODE_ORIM_DUNOR, make<COrimDunorEfxMod, LEVELLER_MODE_FIRM>},
    {EFXNODE_ORIM_DUNOR_PB, make<COrimDunorEfxMod, LEVELLER_MODE_GENTLE>},
    {EFXNODE_DUNOR, make<CDunorEfxMod>},

    // Limiters
    {EFXMOD_LIMITER, make<CLimiterEfxMod>},
    {EFXNODE_ORIM_LIMITER, make<COrimLimiterEfxMod>},

    // Speaker correction
    {EFXNODE_ORIM_CALIBRATOR, make<CCalibratorEfxMod>},
    {EFXNODE_ORIM_SPEAKER_CALIBRATOR, make<CCalibratorEfxMod, true>},
    {EFXNODE_ORIM_SPEAKEREQ, make<CSpeakerEQEfxMod>},

    // Dynamic restoration
    {EFXNODE_ORIM_VANTRIX, make<COrimVantrixEfxMod>},
    {EFXNODE_VANTRIX, make<CVantrixEfxMod>},

    // Multiband equaliser
    {EFXNODE_EQ, make<CMultiBandEQEfxMod>},

    // Bass
    {EFXNODE_BASSMGT, make<CBassManagementEfxMod>},
    {EFXNODE_BASSBOOST, make<CBassManagementEfxMod>},
    {EFXNODE_ORIM_BASSMGMT, make<CBassMgmtEfxMod>},

    // Stereo widening
    {EFXNODE_ORIM_STEREO_ENHANCE, make<CStereoEnhanceEfxMod>},

    // Speaker layouts
    {EFXMOD_5D1_SIDE_TO_REAR, make<C5D1SideTo5D1RearEfxMod>},
    {EFXMOD_5D1_REAR_TO_SIDE, make<C5D1RearTo5D1SideEfxMod>},
    {EFXMOD_MONO_TO_STEREO, make<CMonoToStereoEfxMod>},
    {EFXMOD_MONO2STEREO, make<CMono2StereoEfxMod>},

    // Matrix encoding
    {EFXNODE_ORIM_MATRIXENCODER, make<CMatrixEncoderEfxMod>},
    {EFXNODE_STEREO_SURROUND_FIXED, makeSpeakerFill},

    // Listening direction
    {EFXNODE_AUDIO_POSITION, make<CAudioPositionEfxMod>},

    // External upmix
    {EFXNODE_TAVON_DTSNeoPC, makeExternalUpmix},

    // Upmix and virtual speakers
    {EFXNODE_TAVON1, makeTavon<CSurroundVirtualizer::kModeNoCrossStage>},
    {EFXNODE_TAVON3, makeTavon<CSurroundVirtualizer::kModeNoCrossStage>},
    {EFXMOD_TAVON1_UPMIX, makeTavon<CSurroundVirtualizer::kModeNarrowSpeakers>},
    {EFXMOD_TAVON3_UPMIX, makeTavon<CSurroundVirtualizer::kModeStandardSpeakers>},

    // 3-D surround
    {EFXNODE_ORIM_TAVON3D, make<CTavon3DEfxMod>},
    {EFXNODE_ORIM_OSTRA_TAVON3D, make<CTavon3DEfxMod, true>},

    // Short-time spectra
    {EFXMOD_STFT, make<CSTFTEfxMod>},
    {EFXMOD_ISTFT, make<CISTFTEfxMod>},

    // Noise reduction
    {EFXNODE_ORIM_NOISEREDUCTION, make<CNoiseReductionEfxMod>},
    {EFXNODE_ORIM_TDNOISEREDUCTION, make<CTDNoiseReductionEfxMod>},
    {EFXNODE_ORIM_TDNOISEREDUCTION_MS, make<CTDNoiseReductionEfxMod, 1>},

    // Auto-mute
    {EFXNODE_VAD_AUTO_MUTE, make<CVADAutoMuteEfxMod>},
    {EFXNODE_VAD_AUTO_MUTE_STATUS, make<CVADAutoMuteEfxMod, 1>},

    // Microphone conditioning
    {EFXNODE_ORIM_KEYCLICK_NS, make<CKeyClickNSEfxMod>},
    {EFXNODE_ORIM_MIC_SIGNAL_CONDITION, make<CMicSigConditionEfxMod>},
    {EFXMOD_DC_OFFSET_REMOVAL, make<CDCOffsetRemovalEfxMod>},

    // Asynchronous rate conversion
    {EFXMOD_ASRC_IN, make<CAsrcEfxMod, CAsrcEfxMod::Mode::IntoSection>},
    {EFXMOD_ASRC_OUT, make<CAsrcEfxMod, CAsrcEfxMod::Mode::OutOfSection>},

    // Beam forming
    {EFXNODE_ORIM_MICBEAM, make<CMicBeamEfxMod>},
    {EFXNODE_ORIM_MICBEAMPLUS, make<CMicBeamPlusEfxMod>},

    // Echo cancellation
    {EFXNODE_ORIM_AEC, make<CAECEfxMod>},
    {EFXNODE_TOLVA_AEC, make<CAECEfxMod, 1>},
    {EFXMOD_AEC_REF, make<CAECRefEfxMod>},

    // Reverb
    {EFXNODE_REVERB, make<CReverbEfxMod>},
    {EFXNODE_ORIM_OSTRA_REVERB, make<CReverbEfxMod, 1>},

    // Voice effects
    {EFXNODE_PITCHSHIFT, make<CVoiceFXEfxMod>},

    // Vocal suppression
    {EFXNODE_ORIM_VOCAL_SUPPRESSOR, make<CVocalSuppressorEfxMod>},

    // Pitch shift
    {EFXMOD_BUFFERED_PITCHSHIFT, makeBufferedPitchShift},
};

}  // namespace

ComPtr<IAPOEfxMod> CreateEffectModule(ModuleId id, EngineInitData initData) {
    try {
        for (const Row& row : kRows) {
            if (row.id == id)
                return row.create(initData);
        }
        return make<CPassthruEfxMod>(initData);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace qvapo
