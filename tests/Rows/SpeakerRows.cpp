#include "Module/Keys/EqDynamicsKeys.h"
#include "Rows/Rows.h"
#include "Support/SpeakerEqFile.h"
#include "Support/TempFolder.h"

namespace qvapo::test {
namespace {

std::shared_ptr<void> speakerTuning(Settings& settings) {
    static const std::string text = "speakereq\n" + responseBlock(48000, 1024, {{0.6f, 0.3f}, {0.6f, -0.3f}});
    const auto folder = std::make_shared<TempFolder>();
    settings.push_back({QVPKEY_ORIM_SpeakerEQ_TuningFile.at<std::wstring>(0),
                        folder->write("speakers.txt", text).wstring().c_str()});
    return folder;
}

Settings everyBandActive() {
    Settings settings{{QVPKEY_EQ_Enable, true}, {PKEY_QV_MultiBandEQ_1, -300}};
    for (DWORD band = 0; band < 10; ++band)
        settings.push_back(
            {QVPKEY_EQ_BandLevel.at<int32_t>(kFirstBandLevelId + band), band % 2 ? -400 : 400});
    return settings;
}

const Rows rows([] {
    return RowList{
        {.name = "Calibrator",
         .modules = {EFXNODE_ORIM_CALIBRATOR},
         .on = {{PKEY_QV_Calibrator_2, true}, {PKEY_QV_Calibrator_3, -3.0f}}},
        {.name = "SpeakerCalibrator",
         .modules = {EFXNODE_ORIM_SPEAKER_CALIBRATOR},
         .on = {{PKEY_QV_Calibrator_2, true},
                {PKEY_QV_Calibrator_6.at<float>(0), -6.0f},
                {PKEY_QV_Calibrator_7.at<bool>(1), true},
                {PKEY_QV_Calibrator_8.at<float>(4), 0.002f},
                {PKEY_QV_Calibrator_8.at<float>(5), 0.015f}},
         .formats = layout(kMask5Point1, 48000),
         .speed = 1000},
        {.name = "SpeakerEq",
         .modules = {EFXNODE_ORIM_SPEAKEREQ},
         .on = {{PKEY_QV_SpeakerEQ_1, true}},
         .speed = 500,
         .surroundings = speakerTuning},
        {.name = "FramedRestoration",
         .modules = {EFXNODE_VANTRIX},
         .on = {{QVPKEY_Vantrix_Enable, true}, {QVPKEY_Vantrix_Strength, 80}},
         .speed = 500},
        {.name = "DynamicRestoration",
         .modules = {EFXNODE_ORIM_VANTRIX},
         .on = {{QVPKEY_ORIM_Vantrix_Enable, true}, {QVPKEY_ORIM_Vantrix_Strength, 0.8f}},
         .speed = 500},
        {.name = "MultibandEq", .modules = {EFXNODE_EQ}, .on = everyBandActive(), .speed = 600},
    };
});

}  // namespace
}  // namespace qvapo::test
