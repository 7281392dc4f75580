/*
 * Builds rows for fold-down, resampling, dump and inject modules, most of them from settings
 * alone. The inject row also needs a wave file on disk, which a helper writes and names in the
 * row's settings.
 */
#include "Module/Keys/UtilityKeys.h"
#include "Rows/Rows.h"
#include "Support/TempFolder.h"
#include "Support/WaveFiles.h"

namespace qvapo::test {
namespace {

// The caller must hold the result for as long as the file is needed, since it owns the folder. The
// type is erased to void because only the lifetime matters.
std::shared_ptr<void> withFileToInject(Settings& settings) {
    const auto folder = std::make_shared<TempFolder>();
    // Two channels of 3 * 48000 = 144000 frames, three seconds at the rate written to the file.
    writeWave(*folder / "in.wav", noiseAudio(2, 3 * 48000, 0.25, 77), 48000);
    settings.push_back({kDataInjectPathKey, (*folder / "in.wav").wstring()});
    return folder;
}

const Rows rows([] {
    const FormatPair foldDown{layout(kMask5Point1, 48000), stereo(48000)};
    return RowList{
        {.name = "Testmix",
         .modules = {EFXNODE_TESTMIX},
         .on = {{PKEY_QV_SwapTestmix, true}},
         .formats = foldDown,
         .speed = 2000},
        {.name = "SimpleMix", .modules = {EFXNODE_ORIM_SIMPLEMIX}, .formats = foldDown, .speed = 2000},
        {.name = "GossettSmithSRC",
         .modules = {EFXMOD_GOSSETT_SMITH_SRC},
         .on = {{PKEY_QV_GossettSmithSRC_1, true}},
         .speed = 500},
        {.name = "GossettSmithSRCSurround",  // where the speakers after the pair are only delayed
         .modules = {EFXMOD_GOSSETT_SMITH_SRC},
         .on = {{PKEY_QV_GossettSmithSRC_1, true}},
         .formats = layout(kMask5Point1, 48000),
         .speed = 500},
        {.name = "DataDump", .modules = {EFXMOD_DATA_DUMP}, .sound = Sound::Identical},
        {.name = "DataInject",
         .modules = {EFXMOD_DATA_INJECT},
         .on = {{PKEY_QV_DataInject_1, true}},
         .surroundings = withFileToInject},
    };
});

}  // namespace
}  // namespace qvapo::test
