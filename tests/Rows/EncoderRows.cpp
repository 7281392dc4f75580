/*
 * Registers two rows that feed an encoder module from an interleaver. Encoder turns 5.1 into AC-3
 * with an encoder installed beside the chain; EncoderOnPcm keeps the default stereo format and
 * must return its input bit for bit.
 */
#include "Module/Keys/UtilityKeys.h"
#include "Rows/Rows.h"
#include "Support/Chain/RecordingProcessor.h"

namespace qvapo::test {
namespace {

std::shared_ptr<void> withEncoder(Settings& settings) {
    // Goes in front so that the row's own value follows it: the list holds 0u, then 2u, for the
    // same key.
    settings.insert(settings.begin(), {PKEY_QV_EncoderType, 0u});  // "off": without a type there is no AC-3
    const auto encoder = installDolbyEncoder();
    encoder->process = packFrontPair;
    return std::make_shared<ComPtr<RecordingProcessor>>(encoder);
}

const Rows rows([] {
    const ChainOptions options{.kind = ContainerKind::GFX, .endId = EDGE_PASSTHRU};
    return RowList{
        {.name = "Encoder",
         .modules = {EFXMOD_INTERLEAVE, EFXNODE_ENCODER_DDLIVE},
         .on = {{PKEY_QV_EncoderType, 2u}},
         .formats = {layout(kMask5Point1, 48000), ac3(48000, kMaskStereo)},
         .options = options,
         .surroundings = withEncoder},
        {.name = "EncoderOnPcm",
         .modules = {EFXMOD_INTERLEAVE, EFXNODE_ENCODER_DTS},
         .on = {{PKEY_QV_EncoderType, 1u}},
         .options = options,
         .sound = Sound::Identical},
    };
});

}  // namespace
}  // namespace qvapo::test
