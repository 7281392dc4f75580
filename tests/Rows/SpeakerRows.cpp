#include "Module/Keys/EqDynamicsKeys.h"
#include "Rows/Rows.h"
#include "Support/Chain/EveryEffect.h"

namespace qvapo::test {
namespace {

const Rows rows([] {
    return RowList{
        {.name = "Calibrator",
         .modules = {EFXNODE_ORIM_CALIBRATOR},
         .on = {{PKEY_QV_Calibrator_2, true}, {PKEY_QV_Calibrator_3, -3.0f}},
         .speakers = Speakers::Every,
         .switches = {{QVPKEY_ORIM_Calibrator_Enable, true}, {PKEY_QV_Calibrator_2, true}}},
        {.name = "SpeakerCalibrator",
         .modules = {EFXNODE_ORIM_SPEAKER_CALIBRATOR},
         .on = {{PKEY_QV_Calibrator_2, true},
                {PKEY_QV_Calibrator_3, -3.0f},
                {PKEY_QV_Calibrator_6.at<float>(0), -6.0f},
                {PKEY_QV_Calibrator_7.at<bool>(1), true},
                {PKEY_QV_Calibrator_8.at<float>(4), 0.002f},
                {PKEY_QV_Calibrator_8.at<float>(5), 0.015f}},
         .formats = layout(kMask5Point1, 48000),
         .speakers = Speakers::Every,
         .speed = 1000,
         .inStep = {{PKEY_QV_Calibrator_8.at<float>(4), 0.0f}, {PKEY_QV_Calibrator_8.at<float>(5), 0.0f}},
         .switches = {{QVPKEY_ORIM_Calibrator_Enable, true},
                      {PKEY_QV_Calibrator_2, true},
                      {PKEY_QV_Calibrator_7.at<bool>(1), true}}},
        {.name = "SpeakerEq",
         .modules = {EFXNODE_ORIM_SPEAKEREQ},
         .on = {{PKEY_QV_SpeakerEQ_1, true}},
         .speed = 500,
         .surroundings = addSpeakerTuning},
        {.name = "FramedRestoration",
         .modules = {EFXNODE_VANTRIX},
         .on = {{QVPKEY_Vantrix_Enable, true}, {QVPKEY_Vantrix_Strength, 80}},
         .speakers = Speakers::EveryButLfe,
         .equalisesAt = {44100, 48000, 96000, 192000},  // it has no tables for 88.2 and 176.4 kHz
         .speed = 500,
         .remembersLevels = true},  // its boosts release as its detector lets go of a loud passage
        {.name = "DynamicRestoration",
         .modules = {EFXNODE_ORIM_VANTRIX},
         .on = {{QVPKEY_ORIM_Vantrix_Enable, true}, {QVPKEY_ORIM_Vantrix_Strength, 0.8f}},
         .speakers = Speakers::EveryButLfe,
         .equalisesAt = {44100, 48000},  // its tables serve 44.1 kHz for every higher rate
         .speed = 500,
         .remembersLevels = true},  // its boosts release as its detector lets go of a loud passage
        {.name = "DynamicRestorationSurround",  // where the fixed shelves show
         .modules = {EFXNODE_ORIM_VANTRIX},
         .on = {{QVPKEY_ORIM_Vantrix_Enable, true}, {QVPKEY_ORIM_Vantrix_Strength, 0.8f}},
         .formats = layout(kMask5Point1, 48000),
         .speakers = Speakers::EveryButLfe,
         .equalisesAt = {44100, 48000},
         .remembersLevels = true},
        {.name = "MultibandEq",
         .modules = {EFXNODE_EQ},
         .on = everyMultibandEqBand(),
         .speakers = Speakers::Every,
         .equalisesAt = kBandSectionRates,
         // Its wide bands are prewarped for the rate, which bends them apart from 4 kHz up at 176.4 and
         // 192 kHz.
         .alikeBelowHz = 3000,
         .speed = 600},
    };
});

}  // namespace
}  // namespace qvapo::test
