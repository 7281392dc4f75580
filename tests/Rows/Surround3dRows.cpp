/*
 * Builds the rows for one enable key under three speaker modes, with a local builder that fixes
 * the SFX container, 48 kHz on both sides and remixed speakers.
 */
#include "Module/Keys/CommonKeys.h"
#include "Module/Keys/SpatialKeys.h"
#include "Rows/Rows.h"

namespace qvapo::test {
namespace {

const Rows rows([] {
    // The mode is a uint32_t parameter because a setting's variant type follows its C++ type: here
    // it becomes VT_UI4, whatever type the constant has.
    const auto row = [](const char* name, ModuleId id, uint32_t from, uint32_t to, uint32_t speakerMode,
                        double speed = 0) {
        return Row{.name = name,
                   .modules = {id},
                   .on = {{PKEY_QV_Tavon3D_4, true}, {QVPKEY_ORIM_Speaker_Mode, speakerMode}},
                   .formats = {layout(from, 48000), layout(to, 48000)},
                   .options = {.kind = ContainerKind::SFX},
                   .speakers = Speakers::Remixed,
                   .speed = speed};
    };
    return RowList{
        row("Surround3dUpmix", EFXNODE_ORIM_TAVON3D, kMaskStereo, kMask5Point1, kSpeakerModeAsStream, 120),
        row("Surround3dHeadphones", EFXNODE_ORIM_TAVON3D, kMask7Point1, kMaskStereo, kSpeakerModeHeadphones,
            80),
        row("Surround3dGameSpeakers", EFXNODE_ORIM_OSTRA_TAVON3D, kMask5Point1, kMaskStereo,
            kSpeakerModeStereo),
    };
});

}  // namespace
}  // namespace qvapo::test
