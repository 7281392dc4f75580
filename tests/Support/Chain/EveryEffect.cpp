/*
 * Assembles the setting lists that switch on many effects at once, for playback and for capture.
 * Small lists for equalisers, dynamics and spatial effects are joined end to end, and two helpers
 * generate the per-band gains. The speaker equaliser's tuning has to be added separately, because
 * it needs a file whose owner the caller must keep.
 */
#include "Support/Chain/EveryEffect.h"

#include "Module/Keys/EchoKeys.h"
#include "Module/Keys/EqDynamicsKeys.h"
#include "Module/Keys/SpatialKeys.h"
#include "Module/Keys/UtilityKeys.h"
#include "Module/Keys/VoiceCaptureKeys.h"
#include "Module/Keys/VoiceEffectsKeys.h"
#include "Support/SpeakerEqFile.h"
#include "Support/TempFolder.h"

namespace qvapo::test {
namespace {

// Keeps the order of the parts and merges nothing, so a key that two parts name appears twice.
Settings joined(std::initializer_list<Settings> parts) {
    Settings all;
    for (const Settings& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

Settings everyEqualiser() {
    return joined({
        withGains({{QVPKEY_ORIM_GraphicEQ_Enable, true}}, QVPKEY_ORIM_GraphicEQ_Gain, 0, 10),
        withGains({{QVPKEY_ORIM_ParametricEQ_Enable, true}}, QVPKEY_ORIM_ParametricEQ_Gain, 0, 8),
        withGains({{QVPKEY_ORIM_ChannelGraphicEQ_Enable, true}}, QVPKEY_ORIM_ChannelGraphicEQ_Gain, 0, 20),
        everyMultibandEqBand(),
        {{PKEY_QV_SpeakerEQ_1, true},
         {QVPKEY_ORIM_Calibrator_Enable, true},
         {PKEY_QV_Calibrator_2, true},
         {PKEY_QV_Calibrator_3, -3.0f}},
    });
}

// The two strengths differ in type as well as in scale: 50 is stored as VT_I4 and 0.5f as VT_R4,
// so they cannot be swapped.
Settings everyDynamicsEffect() {
    return {{QVPKEY_Vantrix_Enable, true},      {QVPKEY_Vantrix_Strength, 50},
            {QVPKEY_ORIM_Vantrix_Enable, true}, {QVPKEY_ORIM_Vantrix_Strength, 0.5f},
            {QVPKEY_Dunor_Enable, true},        {PKEY_QV_Tavon3D_7, true},
            {QVPKEY_ORIM_Limiter_Enable, true}};
}

// The literals' types matter here too: 50 and 600 go out as VT_I4, and the u suffix makes the last
// value VT_UI4.
Settings everySpatialEffect() {
    return {{PKEY_QV_Tavon_2.at<bool>(0), true},
            {PKEY_QV_Tavon_2.at<bool>(1), true},
            {PKEY_QV_Tavon_2.at<bool>(2), true},
            {PKEY_QV_StereoSurround_1.at<bool>(0), true},
            {PKEY_QV_StereoSurround_1.at<int32_t>(1), 50},
            {PKEY_QV_MatrixEncoder_1, true},
            {PKEY_QV_Tavon3D_4, true},
            {PKEY_QV_Tavon3D_8, true},
            {PKEY_QV_StereoEnhance_2.at<bool>(0), true},
            {PKEY_QV_BassManagement_1.at<bool>(0), true},
            {PKEY_QV_Tavon_4.at<bool>(0), true},
            {PKEY_QV_Tavon_4.at<int32_t>(1), 600},
            {PKEY_QV_BassMgmt_1, true},
            {PKEY_QV_BassMgmt_3, true},
            {kFullRangeSpeakersKey, 0u}};
}

}  // namespace

Settings everyPlaybackEffect() {
    return joined({everyEqualiser(),
                   everyDynamicsEffect(),
                   everySpatialEffect(),
                   {{kReverbEnableKey, true},
                    {kVocalSuppressorEnableKey, true},
                    {QVPKEY_ORIM_TDNoiseReduction_Enable, true},
                    {PKEY_QV_SwapTestmix, true},
                    {PKEY_QV_GossettSmithSRC_1, true}}});
}

// The keys for TD noise reduction, PKEY_QV_Tavon3D_7 and the limiter are in the playback list as
// well, so joining the two lists would repeat them.
Settings everyCaptureEffect() {
    return {{PKEY_QV_DCOffsetRemoval_1, true}, {PKEY_QV_AEC_1, true},
            {kNoiseReductionEnableKey, true},  {QVPKEY_ORIM_TDNoiseReduction_Enable, true},
            {kBeamFormingEnableKey, true},     {PKEY_QV_VADAutoMute_Enable, true},
            {kKeyClickEnableKey, true},        {kVoiceEnableKey, true},
            {kVoicePitchFactorKey, 1.5f},      {PKEY_QV_Tavon3D_7, true},
            {QVPKEY_ORIM_Limiter_Enable, true}};
}

std::shared_ptr<void> addSpeakerTuning(Settings& settings) {
    // Built on the first call and shared by later ones; each call still writes it to a folder of
    // its own, so one caller's file does not depend on another's.
    static const std::string text = "speakereq\n" + responseBlock(48000, 1024, {{0.6f, 0.3f}, {0.6f, -0.3f}});
    const auto folder = std::make_shared<TempFolder>();
    settings.push_back({QVPKEY_ORIM_SpeakerEQ_TuningFile.at<std::wstring>(0),
                        folder->write("speakers.txt", text).wstring().c_str()});
    return folder;
}

// Works on its own copy of the settings and appends to it. Four bands from id 0 get 6, -4, -4 and
// 6 at ids 0 to 3, so neighbours often differ and no band is left flat.
Settings withGains(Settings settings, const KeyFamily& gains, uint32_t firstId, uint32_t bands) {
    for (uint32_t band = 0; band < bands; ++band)
        settings.push_back({gains.at<float>(firstId + band), band % 3 == 0 ? 6.0f : -4.0f});
    return settings;
}

Settings everyMultibandEqBand() {
    Settings settings{{QVPKEY_EQ_Enable, true}, {PKEY_QV_MultiBandEQ_1, -300}};
    // Even bands get 400 and odd ones -400, as integers to match the int32_t keys. The ids run on
    // from kFirstBandLevelId, ten in a row.
    for (DWORD band = 0; band < 10; ++band)
        settings.push_back(
            {QVPKEY_EQ_BandLevel.at<int32_t>(kFirstBandLevelId + band), band % 2 ? -400 : 400});
    return settings;
}

}  // namespace qvapo::test
