// The chain templates. In composing one, mind what the modules expect of their neighbours:
//  - Between band split and band combine, a stream of 88.2 to below 132.3 kHz runs in its main planes at
//    half its rate, in two bands, and one of 176.4 to 192 kHz at a quarter, in four: the base rate at 88.2,
//    96, 176.4 and 192 kHz. At other rates the pair passes the stream on whole. Voice effects, 3-D
//    surround, speaker EQ, core bass management, parametric EQ, stereo enhancement and the vocal
//    suppressor are made for that stretch. The reverb, the restorations, the graphic and multiband
//    equalisers, the AGC leveller and bass boost and redirection design for the rate of their planes and
//    carry or hold back the upper bands, so the generic global chain puts them there too. Limiters and
//    calibrators belong outside it.
//  - 3-D surround knows 5.1 only with rear speakers, so the two remapping modules go around it.
//  - Between STFT and ISTFT the buffers hold spectra: only spectral noise reduction, the adaptive beam
//    former and auto-mute go there. Echo cancellation comes before, while the echo path is still linear.
//  - The voice section opens with EFXMOD_ASRC_IN and EFXMOD_FIXED_SR_16K and closes with EFXMOD_ASRC_OUT
//    and EFXMOD_SILENCE_ON_FAILURE, which covers the blocks that the converters need to fill.
//  - The look-ahead limiter refuses 5.1 with side speakers, so generic chains end with the peak limiter.

#include "Container/Chain/ChainTables.h"

namespace qvapo {
namespace {

constexpr ModuleId kPassthru[] = {EDGE_PASSTHRU, EFXNODE_PASSTHRU, EDGE_PASSTHRU};

template <ModuleId... Effects>
constexpr ModuleId kPlanar[sizeof...(Effects) + 2] = {EDGE_PLANAR, Effects..., EDGE_PLANAR};

/// An encoder's output is no longer samples, so the end module must hand it on as it is.
template <ModuleId... Effects>
constexpr ModuleId kEncoding[sizeof...(Effects) + 2] = {EDGE_PLANAR, Effects..., EDGE_PASSTHRU};

constexpr ChainTemplateRow kTemplates[] = {
    // Chains that leave the sound alone, and aids for testing
    {kPassthruTemplateId, kPassthru},
    {kListedPassthruTemplate, kPassthru},
    {kEmptyTemplate, kPlanar<>},
    {kSwapTemplate, kPlanar<EFXNODE_SWAP>},
    {kTestMixTemplate, kPlanar<EFXNODE_TESTMIX>},
    {kCoreTestMixTemplate, kPlanar<EFXNODE_ORIM_PASSTHRU, EFXNODE_ORIM_TESTMIX>},
    {kSimpleMixTemplate, kPlanar<EFXNODE_ORIM_SIMPLEMIX>},
    {kBandLimitTemplate, kPlanar<EFXMOD_GOSSETT_SMITH_SRC>},
    {kMonoToStereoTemplate, kPlanar<EFXMOD_MONO_TO_STEREO>},
    {kRateConvertersTemplate,
     kPlanar<EFXMOD_FIXED_SR_48K, EFXMOD_ASRC_IN, EFXMOD_FIXED_SR_16K, EFXMOD_ASRC_OUT, EFXMOD_FIXED_SR_48K>},
    {kAudioPositionTemplate, kPlanar<EFXNODE_AUDIO_POSITION>},
    {kEchoReferenceTemplate, kPlanar<EFXMOD_AEC_REF>},

    // Stream chains, which fit a source to the endpoint's speakers
    {kGenericStreamTemplate,
     kPlanar<EFXNODE_TAVON3, EFXNODE_TAVON1, EFXNODE_STEREO_SURROUND_FIXED, EFXNODE_ORIM_MATRIXENCODER>},
    {kTavon1Template, kPlanar<EFXNODE_TAVON1>},
    {kTavon3Template, kPlanar<EFXNODE_TAVON3>},
    {kTavon1UpmixTemplate, kPlanar<EFXMOD_TAVON1_UPMIX>},
    {kTavon3UpmixTemplate, kPlanar<EFXMOD_TAVON3_UPMIX>},
    {kUpmixAndMatrixTemplate, kPlanar<EFXMOD_TAVON3_UPMIX, EFXNODE_ORIM_MATRIXENCODER>},
    {kExternalUpmixTemplate, kPlanar<EFXNODE_TAVON_DTSNeoPC>},
    {kKaraokeTemplate,
     kPlanar<EFXNODE_ORIM_VOCAL_SUPPRESSOR, EFXNODE_ORIM_TDNOISEREDUCTION, EFXNODE_ORIM_MATRIXENCODER>},

    // Playback
    {kGenericPlaybackTemplate,
     kPlanar<EFXMOD_MONO2STEREO, EFXNODE_ORIM_VANTRIX, EFXNODE_DUNOR, EFXNODE_ORIM_GRAPHICEQ, EFXNODE_REVERB,
             EFXNODE_ORIM_BANDSPLIT, EFXNODE_ORIM_VOCAL_SUPPRESSOR, EFXMOD_5D1_SIDE_TO_REAR,
             EFXNODE_ORIM_TAVON3D, EFXNODE_ORIM_STEREO_ENHANCE, EFXMOD_5D1_REAR_TO_SIDE,
             EFXNODE_ORIM_PARAMETRICEQ, EFXNODE_ORIM_BASSMGMT, EFXNODE_ORIM_SPEAKEREQ,
             EFXNODE_ORIM_BANDCOMBINE, EFXNODE_ORIM_CALIBRATOR, EFXNODE_ORIM_LIMITER>},
    {kGenericGlobalTemplate,
     kPlanar<EFXMOD_MONO2STEREO, EFXNODE_ORIM_BANDSPLIT, EFXMOD_5D1_SIDE_TO_REAR, EFXNODE_ORIM_TAVON3D,
             EFXMOD_5D1_REAR_TO_SIDE, EFXNODE_REVERB, EFXNODE_VANTRIX, EFXNODE_ORIM_VANTRIX, EFXNODE_EQ,
             EFXNODE_ORIM_GRAPHICEQ, EFXNODE_DUNOR, EFXNODE_BASSMGT, EFXNODE_BASSBOOST, EFXNODE_ORIM_BASSMGMT,
             EFXNODE_ORIM_SPEAKEREQ, EFXNODE_ORIM_BANDCOMBINE, EFXNODE_ORIM_CALIBRATOR,
             EFXNODE_ORIM_LIMITER>},
    {kGenericEndpointTemplate, kPlanar<EFXNODE_ORIM_CHANNEL_GRAPHICEQ, EFXNODE_ORIM_LIMITER>},
    {kClassicBasicTemplate, kPlanar<EFXNODE_REVERB, EFXNODE_EQ, EFXNODE_BASSMGT, EFXNODE_BASSBOOST>},
    {kClassicTemplate, kPlanar<EFXNODE_REVERB, EFXNODE_VANTRIX, EFXNODE_EQ, EFXNODE_BASSMGT,
                               EFXNODE_BASSBOOST, EFXMOD_LIMITER>},
    {kClassicBoostGlobalTemplate,
     kPlanar<EFXNODE_REVERB, EFXNODE_VANTRIX, EFXNODE_EQ, EFXNODE_DUNOR, EFXNODE_BASSBOOST, EFXMOD_LIMITER>},
    {kClassicBoostModeTemplate, kPlanar<EFXNODE_REVERB, EFXNODE_VANTRIX, EFXNODE_EQ, EFXNODE_DUNOR,
                                        EFXNODE_BASSBOOST, EFXNODE_ORIM_LIMITER>},
    {kDumpedPlaybackTemplate,
     kPlanar<EFXMOD_DATA_DUMP, EFXMOD_MONO2STEREO, EFXNODE_ORIM_BANDSPLIT, EFXMOD_5D1_SIDE_TO_REAR,
             EFXNODE_ORIM_TAVON3D, EFXNODE_ORIM_STEREO_ENHANCE, EFXMOD_5D1_REAR_TO_SIDE, EFXNODE_ORIM_VANTRIX,
             EFXNODE_ORIM_GRAPHICEQ, EFXNODE_ORIM_BASSMGMT, EFXNODE_ORIM_SPEAKEREQ, EFXNODE_ORIM_BANDCOMBINE,
             EFXMOD_DATA_DUMP, EFXNODE_ORIM_LIMITER>},
    {kDolbyDigitalLiveTemplate,
     kEncoding<EFXNODE_ORIM_BANDSPLIT, EFXNODE_ORIM_SPEAKEREQ, EFXNODE_ORIM_BANDCOMBINE, EFXMOD_INTERLEAVE,
               EFXNODE_ENCODER_DDLIVE>},
    {kDtsInteractiveTemplate, kEncoding<EFXNODE_ORIM_BANDSPLIT, EFXNODE_ORIM_SPEAKEREQ,
                                        EFXNODE_ORIM_BANDCOMBINE, EFXMOD_INTERLEAVE, EFXNODE_ENCODER_DTS>},

    // Offloaded playback
    {kOffloadEqTemplate, kPlanar<EFXNODE_ORIM_GRAPHICEQ, EFXNODE_ORIM_LIMITER>},
    {kOffloadMusicTemplate, kPlanar<EFXNODE_ORIM_VANTRIX, EFXNODE_ORIM_GRAPHICEQ, EFXNODE_ORIM_BANDSPLIT,
                                    EFXNODE_ORIM_BASSMGMT, EFXNODE_ORIM_BANDCOMBINE, EFXNODE_ORIM_LIMITER>},
    {kOffloadSurroundTemplate,
     kPlanar<EFXNODE_ORIM_BANDSPLIT, EFXMOD_5D1_SIDE_TO_REAR, EFXNODE_ORIM_TAVON3D, EFXMOD_5D1_REAR_TO_SIDE,
             EFXNODE_ORIM_BANDCOMBINE, EFXNODE_ORIM_LIMITER>},
    {kOffloadGameTemplate,
     kPlanar<EFXNODE_ORIM_GAMEEQ, EFXNODE_ORIM_BANDSPLIT, EFXMOD_5D1_SIDE_TO_REAR, EFXNODE_ORIM_TAVON3D,
             EFXMOD_5D1_REAR_TO_SIDE, EFXNODE_ORIM_BASSMGMT, EFXNODE_ORIM_BANDCOMBINE, EFXNODE_ORIM_LIMITER>},
    {kOffloadOstraTemplate,
     kPlanar<EFXNODE_ORIM_OSTRA_GRAPHICEQ, EFXNODE_ORIM_OSTRA_REVERB, EFXNODE_ORIM_BANDSPLIT,
             EFXMOD_5D1_SIDE_TO_REAR, EFXNODE_ORIM_OSTRA_TAVON3D, EFXMOD_5D1_REAR_TO_SIDE,
             EFXNODE_ORIM_BANDCOMBINE, EFXNODE_ORIM_LIMITER>},
    {kOffloadSmallSpeakersTemplate,
     kPlanar<EFXMOD_PRESET_GRAPHICEQ, EFXNODE_ORIM_DUNOR_PB, EFXNODE_ORIM_BANDSPLIT, EFXNODE_ORIM_BASSMGMT,
             EFXNODE_ORIM_SPEAKEREQ, EFXNODE_ORIM_BANDCOMBINE, EFXNODE_ORIM_LIMITER>},
    {kOffloadKaraokeTemplate,
     kPlanar<EFXNODE_ORIM_BANDSPLIT, EFXNODE_ORIM_VOCAL_SUPPRESSOR, EFXNODE_ORIM_STEREO_ENHANCE,
             EFXNODE_ORIM_PARAMETRICEQ, EFXNODE_ORIM_BANDCOMBINE, EFXNODE_ORIM_LIMITER>},
    {kOffloadCalibratedTemplate,
     kPlanar<EFXNODE_ORIM_VANTRIX, EFXNODE_ORIM_GRAPHICEQ, EFXNODE_ORIM_BANDSPLIT, EFXNODE_ORIM_SPEAKEREQ,
             EFXNODE_ORIM_BANDCOMBINE, EFXNODE_ORIM_SPEAKER_CALIBRATOR, EFXNODE_ORIM_LIMITER>},

    // Capture
    {kGenericCaptureTemplate,
     kPlanar<EFXMOD_DC_OFFSET_REMOVAL, EFXMOD_ASRC_IN, EFXMOD_FIXED_SR_16K, EFXNODE_ORIM_AEC, EFXMOD_STFT,
             EFXNODE_ORIM_NOISEREDUCTION, EFXNODE_ORIM_MICBEAMPLUS, EFXNODE_VAD_AUTO_MUTE, EFXMOD_ISTFT,
             EFXMOD_ASRC_OUT, EFXMOD_SILENCE_ON_FAILURE, EFXNODE_ORIM_KEYCLICK_NS, EFXNODE_ORIM_DUNOR,
             EFXNODE_ORIM_LIMITER>},
    {kRetailWebcamTemplate,
     kPlanar<EFXMOD_ASRC_IN, EFXMOD_FIXED_SR_16K, EFXNODE_TOLVA_AEC, EFXNODE_ORIM_MICBEAM, EFXMOD_STFT,
             EFXNODE_ORIM_NOISEREDUCTION, EFXNODE_VAD_AUTO_MUTE_STATUS, EFXMOD_ISTFT, EFXMOD_ASRC_OUT,
             EFXMOD_SILENCE_ON_FAILURE, EFXNODE_ORIM_LIMITER>},
    {kHeadsetMicrophoneTemplate,
     kPlanar<EFXNODE_ORIM_TDNOISEREDUCTION_MS, EFXNODE_ORIM_KEYCLICK_NS, EFXNODE_ORIM_LIMITER>},
    {kDcRemovalTemplate, kPlanar<EFXMOD_DC_OFFSET_REMOVAL>},
    {kVoiceEffectsTemplate, kPlanar<EFXNODE_PITCHSHIFT>},
    {kPitchShiftTemplate, kPlanar<EFXMOD_BUFFERED_PITCHSHIFT>},
    {kDumpedCaptureTemplate,
     kPlanar<EFXMOD_DATA_DUMP, EFXMOD_STFT, EFXNODE_ORIM_NOISEREDUCTION, EFXNODE_VAD_AUTO_MUTE_STATUS,
             EFXMOD_ISTFT, EFXNODE_ORIM_LIMITER, EFXMOD_SILENCE_ON_FAILURE, EFXMOD_DATA_DUMP>},
};

}  // namespace

std::span<const ChainTemplateRow> chainTemplates() { return kTemplates; }

}  // namespace qvapo
