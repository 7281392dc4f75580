#include "Module/Keys/CommonKeys.h"
#include "Module/Keys/EqDynamicsKeys.h"
#include "Module/Keys/SpatialKeys.h"
#include "Rows/Rows.h"
#include "Support/Chain/EveryEffect.h"
#include "Support/TempFolder.h"

namespace qvapo::test {
namespace {

/// A graphic band's width stops at a quarter of the rate, which narrows the top bands more at the lower
/// rates: on whole streams the response differs from 10 kHz up.
constexpr double kGraphicAlikeBelowHz = 8000;

const Rows rows([] {
    const Settings graphic =
        withGains({{QVPKEY_ORIM_GraphicEQ_Enable, true}}, QVPKEY_ORIM_GraphicEQ_Gain, 0, 10);
    const Settings parametric =
        withGains({{QVPKEY_ORIM_ParametricEQ_Enable, true}}, QVPKEY_ORIM_ParametricEQ_Gain, 0, 8);
    return RowList{
        {.name = "GraphicEq",
         .modules = {EFXNODE_ORIM_GRAPHICEQ},
         .on = graphic,
         .speakers = Speakers::Every,
         .equalisesAt = kBandSectionRates,
         .alikeBelowHz = kGraphicAlikeBelowHz,
         .speed = 750},
        {.name = "GameEq",
         .modules = {EFXNODE_ORIM_GAMEEQ},
         .on = graphic,
         .speakers = Speakers::Every,
         .equalisesAt = kBandSectionRates,
         .alikeBelowHz = kGraphicAlikeBelowHz},
        {.name = "GameSetEq",
         .modules = {EFXNODE_ORIM_OSTRA_GRAPHICEQ},
         .on = withGains({{PKEY_QV_Spatial.at<bool>(0), true}, {PKEY_QV_Spatial.at<bool>(4), true}},
                         PKEY_QV_Spatial, 10, 10),
         .speakers = Speakers::Every,
         .equalisesAt = kBandSectionRates,
         .alikeBelowHz = kGraphicAlikeBelowHz},
        {.name = "PresetEq",
         .modules = {EFXMOD_PRESET_GRAPHICEQ},
         .speakers = Speakers::Every,
         .equalisesAt = {44100, 48000},  // the rates of its tuning file
         .surroundings =
             [](Settings& settings) {
                 const auto folder = std::make_shared<TempFolder>();
                 const auto file = folder->write("eq.txt",
                                                 "OrimEQForTuning\nfs 44100\nPreampGain -6\nGain0 9\n"
                                                 "fs 48000\nPreampGain -6\nGain0 9\n");
                 settings.push_back({PKEY_QV_GraphicEQ_14, file.wstring().c_str()});
                 return folder;
             }},
        {.name = "ParametricEq",
         .modules = {EFXNODE_ORIM_PARAMETRICEQ},
         .on = parametric,
         .equalisesAt = kBandSectionRates,
         // The high shelf's width is a constant in radians less than the band's, which at 176.4 and 192 kHz
         // moves its corner far enough to show from 1.6 kHz up.
         .alikeBelowHz = 1250},
        {.name = "PerEarEq",
         .modules = {EFXNODE_ORIM_CHANNEL_GRAPHICEQ},
         .on = withGains({{QVPKEY_ORIM_ChannelGraphicEQ_Enable, true},
                          {QVPKEY_ORIM_Speaker_Mode, kSpeakerModeHeadphones}},
                         QVPKEY_ORIM_ChannelGraphicEQ_Gain, 0, 20),
         .equalisesAt = kBandSectionRates,
         .alikeBelowHz = kGraphicAlikeBelowHz},
        {.name = "BandSection",
         .modules = {EFXNODE_ORIM_BANDSPLIT, EFXNODE_ORIM_BANDCOMBINE},
         .on = {{QVPKEY_ORIM_BandSplit_Enable, true}, {QVPKEY_ORIM_BandCombine_Enable, true}},
         .formats = stereo(96000),
         .sound = Sound::Transparent,
         .speed = 800},
        {.name = "ParametricEqInBandSection",
         .modules = {EFXNODE_ORIM_BANDSPLIT, EFXNODE_ORIM_PARAMETRICEQ, EFXNODE_ORIM_BANDCOMBINE},
         .on = parametric,
         .formats = stereo(192000)},
    };
});

}  // namespace
}  // namespace qvapo::test
