/*
 * Turns a module id into an effect module ready to be put in a chain. CreateEffectModule scans a
 * constant table from the top, and the matching row holds a function that builds the module from
 * the engine's initialisation data. Classes that need only constant constructor arguments get
 * their function from a template; the others have a small function that creates the object, calls
 * its setters and then returns it as a plain IAPOEfxMod. Nothing here keeps state between calls.
 * EffectChain::ModuleFactory takes only an id, so a caller has to bind the initialisation data to
 * fit this in.
 */
#include "Container/Chain/EffectFactory.h"

#include <new>

#include "Effects/EqDynamics/BandEfxMods.h"
#include "Effects/EqDynamics/CalibratorEfxMod.h"
#include "Effects/EqDynamics/ChannelGraphicEQEfxMod.h"
#include "Effects/EqDynamics/DunorEfxMod.h"
#include "Effects/EqDynamics/GraphicEQEfxMod.h"
#include "Effects/EqDynamics/LimiterEfxMod.h"
#include "Effects/EqDynamics/MultiBandEQEfxMod.h"
#include "Effects/EqDynamics/OrimDunorEfxMod.h"
#include "Effects/EqDynamics/OrimLimiterEfxMod.h"
#include "Effects/EqDynamics/OrimVantrixEfxMod.h"
#include "Effects/EqDynamics/ParametricEQEfxMod.h"
#include "Effects/EqDynamics/SpeakerEQEfxMod.h"
#include "Effects/EqDynamics/VantrixEfxMod.h"
#include "Effects/Spatial/AudioPositionEfxMod.h"
#include "Effects/Spatial/BassManagementEfxMod.h"
#include "Effects/Spatial/BassMgmtEfxMod.h"
#include "Effects/Spatial/DTSNeoPCEfxMod.h"
#include "Effects/Spatial/MatrixEncoderEfxMod.h"
#include "Effects/Spatial/MonoEfxMods.h"
#include "Effects/Spatial/Remap5D1EfxMods.h"
#include "Effects/Spatial/SpeakerFillEfxMods.h"
#include "Effects/Spatial/StereoEnhanceEfxMod.h"
#include "Effects/Spatial/Tavon3DEfxMod.h"
#include "Effects/Spatial/TavonEfxMod.h"
#include "Effects/Utility/BufferingMod.h"
#include "Effects/Utility/DataDumpEfxMod.h"
#include "Effects/Utility/DataInjectEfxMod.h"
#include "Effects/Utility/EncoderEfxMod.h"
#include "Effects/Utility/FixedSrEfxMod.h"
#include "Effects/Utility/GossettSmithSRCEfxMod.h"
#include "Effects/Utility/InterleaveEfxMod.h"
#include "Effects/Utility/PassthruEfxMod.h"
#include "Effects/Utility/SilenceOnFailureEfxMod.h"
#include "Effects/Utility/SimpleMixEfxMod.h"
#include "Effects/Utility/SwapEfxMod.h"
#include "Effects/Utility/TestmixEfxMod.h"
#include "Effects/VoiceCapture/Aec/AECEfxMod.h"
#include "Effects/VoiceCapture/Aec/AECRefEfxMod.h"
#include "Effects/VoiceCapture/AsrcEfxMod.h"
#include "Effects/VoiceCapture/DcOffsetRemovalEfxMod.h"
#include "Effects/VoiceCapture/KeyClickEfxMod.h"
#include "Effects/VoiceCapture/MicBeamEfxMods.h"
#include "Effects/VoiceCapture/MicSigConditionEfxMod.h"
#include "Effects/VoiceCapture/NoiseReductionEfxMods.h"
#include "Effects/VoiceCapture/StftEfxMods.h"
#include "Effects/VoiceCapture/VadAutoMuteEfxMod.h"
#include "Effects/VoiceEffects/PitchShiftEfxMod.h"
#include "Effects/VoiceEffects/ReverbEfxMod.h"
#include "Effects/VoiceEffects/VocalSuppressorEfxMod.h"
#include "Effects/VoiceEffects/VoiceFXEfxMod.h"

namespace qvapo {
namespace {

using Module = ComPtr<IAPOEfxMod>;

/// Creates a module from constant constructor arguments.
template <class Class, auto... arguments>
Module make(EngineInitData) {
    // The arguments are template parameters, so each combination is a function of its own with
    // nothing captured and fits a plain function pointer. With an empty pack, as in
    // make<CLimiterEfxMod>, makeCom gets no arguments.
    return makeCom<Class>(arguments...);
}

// The rate is a template parameter because a row's function receives nothing but the
// initialisation data: 16000 and 48000 become two separate functions.
template <uint32_t rate>
Module makeFixedRate(EngineInitData) {
    return CreateFixedSrModule(rate);
}

// Serves both encoder rows. It is not told which id was asked for, so the two ids give encoders
// that are set up alike.
Module makeEncoder(EngineInitData initData) {
    const auto encoder = makeCom<CEncoderEfxMod>();
    // Has to happen while the pointer still has the concrete type, as the returned IAPOEfxMod is
    // the general interface. The data may be null, and is handed on as it is.
    encoder->SetEncoderInitData(initData);
    return encoder;
}

// One function per upmix mode. EFXNODE_TAVON1 and EFXNODE_TAVON3 share the kModeNoCrossStage one,
// while the two upmix ids differ in their speaker mode.
template <uint32_t upmixMode>
Module makeTavon(EngineInitData) {
    const auto module = makeCom<CTavonEfxMod>();
    module->SetUpmixMode(upmixMode);
    // The mode is a compile-time constant, so this is settled per instantiation: the modules for
    // EFXNODE_TAVON1 and EFXNODE_TAVON3 get this call, and those for the two upmix ids keep
    // whatever format setting they were constructed with.
    if (upmixMode == CSurroundVirtualizer::kModeNoCrossStage)
        module->SetFixedFormat(/*fixed=*/0, /*sampleRate=*/48000);
    return module;
}

Module makeExternalUpmix(EngineInitData initData) {
    const auto upmix = makeCom<CDTSNeoPCEfxMod>();
    upmix->SetChainParam(initData);
    return upmix;
}

Module makeSpeakerFill(EngineInitData) {
    const auto fill = makeCom<CStereoSurround3EfxMod>();
    fill->SetMode(CStereoSurround3EfxMod::kModeFollowChanges);
    return fill;
}

// Gives the chain a single module, the buffering one, with the pitch shifter inside it. The chain
// never gets a pointer to the inner module from here. EFXNODE_PITCHSHIFT is a different case: its
// row makes a CVoiceFXEfxMod with no buffering around it.
Module makeBufferedPitchShift(EngineInitData) {
    const auto buffering = makeCom<CBufferingMod>();
    buffering->SetInnerModule(makeCom<CPitchShiftEfxMod>());
    return buffering;
}

// Pairs an id with its creator. A plain function pointer, unlike std::function, lets the whole
// table be constexpr, but it also means that a creator cannot carry data of its own.
struct Row {
    ModuleId id;
    // Every creator must have exactly this signature, which is why those with no use for the
    // initialisation data still take it, unnamed.
    Module (*create)(EngineInitData);
};

// The first row with a matching id wins, so a second row for the same id would never be reached.
// Several ids may share a creator, as EFXNODE_BASSMGT and EFXNODE_BASSBOOST do. An id left out of
// the table raises no error but yields a pass-through module, so a new id needs its row here to
// have any effect.
constexpr Row kRows[] = {
    // Equalisers and dynamics
    {EFXNODE_ORIM_GRAPHICEQ, make<CGraphicEQEfxMod>},
    {EFXNODE_ORIM_GAMEEQ, make<CGraphicEQEfxMod, CGraphicEQEfxMod::Variant::Game>},
    {EFXNODE_ORIM_OSTRA_GRAPHICEQ, make<CGraphicEQEfxMod, CGraphicEQEfxMod::Variant::GameSet>},
    {EFXMOD_PRESET_GRAPHICEQ, make<CGraphicEQEfxMod, CGraphicEQEfxMod::Variant::Presets>},
    {EFXNODE_ORIM_PARAMETRICEQ, make<CParametricEQEfxMod>},
    {EFXNODE_ORIM_CHANNEL_GRAPHICEQ, make<CChannelGraphicEQEfxMod>},
    {EFXNODE_ORIM_BANDSPLIT, make<CBandSplitEfxMod>},
    {EFXNODE_ORIM_BANDCOMBINE, make<CBandCombineEfxMod>},
    {EFXNODE_ORIM_DUNOR, make<COrimDunorEfxMod, LEVELLER_MODE_FIRM>},
    {EFXNODE_ORIM_DUNOR_PB, make<COrimDunorEfxMod, LEVELLER_MODE_GENTLE>},
    {EFXNODE_DUNOR, make<CDunorEfxMod>},
    {EFXMOD_LIMITER, make<CLimiterEfxMod>},
    {EFXNODE_ORIM_LIMITER, make<COrimLimiterEfxMod>},
    {EFXNODE_ORIM_CALIBRATOR, make<CCalibratorEfxMod>},
    {EFXNODE_ORIM_SPEAKER_CALIBRATOR, make<CCalibratorEfxMod, CCalibratorEfxMod::Variant::SpeakerCalibrator>},
    {EFXNODE_ORIM_SPEAKEREQ, make<CSpeakerEQEfxMod>},
    {EFXNODE_ORIM_VANTRIX, make<COrimVantrixEfxMod>},
    {EFXNODE_VANTRIX, make<CVantrixEfxMod>},
    {EFXNODE_EQ, make<CMultiBandEQEfxMod>},

    // Spatial effects
    {EFXNODE_BASSMGT, make<CBassManagementEfxMod>},
    {EFXNODE_BASSBOOST, make<CBassManagementEfxMod>},
    {EFXNODE_ORIM_BASSMGMT, make<CBassMgmtEfxMod>},
    {EFXNODE_ORIM_STEREO_ENHANCE, make<CStereoEnhanceEfxMod>},
    {EFXMOD_5D1_SIDE_TO_REAR, make<C5D1SideTo5D1RearEfxMod>},
    {EFXMOD_5D1_REAR_TO_SIDE, make<C5D1RearTo5D1SideEfxMod>},
    {EFXMOD_MONO_TO_STEREO, make<CMonoToStereoEfxMod>},
    {EFXMOD_MONO2STEREO, make<CMono2StereoEfxMod>},
    {EFXNODE_ORIM_MATRIXENCODER, make<CMatrixEncoderEfxMod>},
    {EFXNODE_STEREO_SURROUND_FIXED, makeSpeakerFill},
    {EFXNODE_AUDIO_POSITION, make<CAudioPositionEfxMod>},
    {EFXNODE_TAVON_DTSNeoPC, makeExternalUpmix},
    {EFXNODE_TAVON1, makeTavon<CSurroundVirtualizer::kModeNoCrossStage>},
    {EFXNODE_TAVON3, makeTavon<CSurroundVirtualizer::kModeNoCrossStage>},
    {EFXMOD_TAVON1_UPMIX, makeTavon<CSurroundVirtualizer::kModeNarrowSpeakers>},
    {EFXMOD_TAVON3_UPMIX, makeTavon<CSurroundVirtualizer::kModeStandardSpeakers>},
    {EFXNODE_ORIM_TAVON3D, make<CTavon3DEfxMod>},
    {EFXNODE_ORIM_OSTRA_TAVON3D, make<CTavon3DEfxMod, CTavon3DEfxMod::Variant::GameSet>},

    // Voice capture
    {EFXMOD_STFT, make<CSTFTEfxMod>},
    {EFXMOD_ISTFT, make<CISTFTEfxMod>},
    {EFXNODE_ORIM_NOISEREDUCTION, make<CNoiseReductionEfxMod>},
    {EFXNODE_ORIM_TDNOISEREDUCTION, make<CTDNoiseReductionEfxMod>},
    {EFXNODE_ORIM_TDNOISEREDUCTION_MS,
     make<CTDNoiseReductionEfxMod, CTDNoiseReductionEfxMod::Variant::Gated>},
    {EFXNODE_VAD_AUTO_MUTE, make<CVADAutoMuteEfxMod>},
    {EFXNODE_VAD_AUTO_MUTE_STATUS, make<CVADAutoMuteEfxMod, CVADAutoMuteEfxMod::Variant::Status>},
    {EFXNODE_ORIM_KEYCLICK_NS, make<CKeyClickNSEfxMod>},
    {EFXNODE_ORIM_MIC_SIGNAL_CONDITION, make<CMicSigConditionEfxMod>},
    {EFXMOD_DC_OFFSET_REMOVAL, make<CDCOffsetRemovalEfxMod>},
    {EFXMOD_ASRC_IN, make<CAsrcEfxMod, CAsrcEfxMod::Mode::IntoSection>},
    {EFXMOD_ASRC_OUT, make<CAsrcEfxMod, CAsrcEfxMod::Mode::OutOfSection>},
    {EFXNODE_ORIM_MICBEAM, make<CMicBeamEfxMod>},
    {EFXNODE_ORIM_MICBEAMPLUS, make<CMicBeamPlusEfxMod>},
    {EFXNODE_ORIM_AEC, make<CAECEfxMod>},
    {EFXNODE_TOLVA_AEC, make<CAECEfxMod, CAECEfxMod::Variant::NoDelaySearch>},
    {EFXMOD_AEC_REF, make<CAECRefEfxMod>},

    // Voice effects
    {EFXNODE_REVERB, make<CReverbEfxMod>},
    {EFXNODE_ORIM_OSTRA_REVERB, make<CReverbEfxMod, CReverbEfxMod::kGameControlWord>},
    {EFXNODE_PITCHSHIFT, make<CVoiceFXEfxMod>},
    {EFXNODE_ORIM_VOCAL_SUPPRESSOR, make<CVocalSuppressorEfxMod>},
    {EFXMOD_BUFFERED_PITCHSHIFT, makeBufferedPitchShift},

    // Utility
    {EFXNODE_PASSTHRU, make<CPassthruEfxMod>},
    {EFXNODE_ORIM_PASSTHRU, make<CPassthruEfxMod>},
    {EFXNODE_SWAP, make<CSwapEfxMod>},
    {EFXMOD_INTERLEAVE, make<CInterleaveEfxMod>},
    {EFXMOD_SILENCE_ON_FAILURE, make<CSilenceOnFailureEfxMod>},
    {EFXNODE_TESTMIX, make<CTestmixEfxMod>},
    {EFXNODE_ORIM_TESTMIX, make<CTestmixEfxMod>},
    {EFXNODE_ORIM_SIMPLEMIX, make<CSimpleMixEfxMod>},
    {EFXMOD_GOSSETT_SMITH_SRC, make<CGossettSmithSRCEfxMod>},
    {EFXMOD_DATA_DUMP, make<CDataDumpEfxMod>},
    {EFXMOD_DATA_INJECT, make<DataInjectEfxMod>},
    {EFXMOD_FIXED_SR_16K, makeFixedRate<16000>},
    {EFXMOD_FIXED_SR_48K, makeFixedRate<48000>},
    {EFXNODE_ENCODER_DDLIVE, makeEncoder},
    {EFXNODE_ENCODER_DTS, makeEncoder},
};

}  // namespace

ComPtr<IAPOEfxMod> CreateEffectModule(ModuleId id, EngineInitData initData) {
    // Only running out of memory is turned into a null result; an exception of another type thrown
    // by a constructor or setter passes through to the caller.
    try {
        for (const Row& row : kRows) {
            // For example, EFXMOD_FIXED_SR_16K ends at the row with makeFixedRate<16000>, which
            // ignores initData and asks for a 16000 Hz module.
            if (row.id == id)
                return row.create(initData);
        }
        // Reached when no row matched. This is the same creator that the EFXNODE_PASSTHRU row
        // uses, so an unknown id cannot be told from a deliberate pass-through by its module.
        return make<CPassthruEfxMod>(initData);
    } catch (const std::bad_alloc&) {
        // Objects made before the failure are released as their ComPtr goes out of scope, such as
        // the buffering module when there is no memory for its pitch shifter.
        return nullptr;
    }
}

}  // namespace qvapo
