/*
 * Builds rows that take stereo to 5.1, 7.1 to stereo, or stereo to stereo, through one of four
 * module ids and a few shared settings. The local builder gives each row the SFX container and
 * remixed speakers; one row is then altered by hand to bring its own module.
 */
#include "Effects/Spatial/StereoSurroundEfxMod.h"
#include "Rows/Rows.h"

namespace qvapo::test {
namespace {

RowList upmixRows() {
    const Settings room{{PKEY_QV_SharedEnable, true}, {PKEY_QV_Tavon_2.at<bool>(0), true}};
    const Settings onStereo{{PKEY_QV_Tavon_2.at<bool>(1), true}};
    const Settings onSpeakers{{PKEY_QV_Tavon_2.at<bool>(2), true}};
    const FormatPair up{stereo(48000), layout(kMask5Point1, 48000)};
    const FormatPair down{layout(kMask7Point1, 48000), stereo(48000)};
    const ChainOptions stream{.kind = ContainerKind::SFX};
    // A single format converts to a pair, so a row given stereo(48000) has stereo on both sides.
    const auto row = [&](const char* name, ModuleId id, const Settings& on, FormatPair formats,
                         double speed = 0) {
        return Row{.name = name,
                   .modules = {id},
                   .on = on,
                   .formats = formats,
                   .options = stream,
                   .speakers = Speakers::Remixed,
                   .speed = speed};
    };

    Row stereoSurround =
        row("StereoSurroundEngine", EFXNODE_TAVON1, {{PKEY_QV_StereoSurround_1.at<bool>(0), true}}, up);
    // The hook is asked for every id in the chain, the edge modules included, so it must return
    // null for the others to leave them to the factory. Only this row's copy of the options
    // carries it.
    stereoSurround.options.createModule = [](ModuleId id) {
        return id == EFXNODE_TAVON1 ? ComPtr<IAPOEfxMod>(makeCom<CStereoSurroundEfxMod>()) : nullptr;
    };

    return {
        row("UpmixMatrix", EFXNODE_TAVON1, onSpeakers, up, 800),
        row("UpmixMatrixWidening", EFXNODE_TAVON1, onStereo, stereo(48000)),
        row("UpmixDuplication", EFXNODE_TAVON1, {{PKEY_QV_Tavon_3.at<bool>(0), true}}, up),
        row("UpmixBandSplit", EFXNODE_TAVON3, onSpeakers, up, 200),
        row("VirtualRoom", EFXNODE_TAVON1, room, down, 150),
        row("VirtualSpeakers", EFXNODE_TAVON1, onStereo, down),
        row("VirtualRoomOnNarrowSpeakers", EFXMOD_TAVON1_UPMIX, room, down),
        row("VirtualRoomOnStandardSpeakers", EFXMOD_TAVON3_UPMIX, room, stereo(48000)),
        stereoSurround,
    };
}

const Rows rows(upmixRows);

}  // namespace
}  // namespace qvapo::test
