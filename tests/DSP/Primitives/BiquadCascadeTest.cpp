/*
 * Compares the multichannel cascade with plain biquads run one after another, for 0 to 13 sections
 * and blocks of varied length, and demands identical samples.
 */
#include "DSP/Primitives/BiquadCascade.h"

#include <gtest/gtest.h>

#include "Support/Signals.h"

namespace qvapo::test {
namespace {

TEST(BiquadCascade, GivesTheSamplesOfOneSectionAfterTheOther) {
    constexpr size_t kChannels = 3;
    std::vector<dsp_biquad_coefs> sections;
    for (size_t count = 0; count <= 13; ++count) {
        std::vector states(kChannels, std::vector<dsp_biquad_state>(count));
        // A separate copy, so that the two ways of filtering keep their own histories over the
        // five blocks.
        auto plainStates = states;
        // Blocks shorter than the cascade too; the histories carry over from one to the next.
        for (const uint32_t frames : {128, 1, 0, 5, 37}) {
            const Audio input = noiseAudio(kChannels, frames, 1.0, frames + 1);
            Audio output(kChannels, Signal(frames));
            Audio expected = input;
            std::vector<dsp_cascade_channel> channels;
            for (size_t c = 0; c < kChannels; ++c) {
                channels.push_back({output[c].data(), input[c].data(), states[c].data()});
                for (size_t k = 0; k < count; ++k)
                    dsp_biquad_process(expected[c].data(), expected[c].data(), sections[k], plainStates[c][k],
                                       frames);
            }
            dsp_biquad_cascade_process(channels, sections, frames);
            ASSERT_EQ(output, expected) << count << " sections, " << frames << " frames";
        }
        // Added last, so that a pass has exactly count sections, matching the states made above;
        // the first pass has none and must copy its input. Those in use lie between 0.1 and 2.5
        // radians per sample, below pi, and differ enough to expose a wrong order or mix-up.
        dsp_design_low_shelf(sections.emplace_back(), 0.1 + 0.2 * count, 1.0, count % 2 ? 5.0 : -4.0);
    }
}

}  // namespace
}  // namespace qvapo::test
