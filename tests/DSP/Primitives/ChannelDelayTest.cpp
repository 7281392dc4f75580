#include "DSP/Primitives/ChannelDelay.h"

#include <gtest/gtest.h>

#include <array>

#include "Support/Signals.h"

namespace qvapo::test {
namespace {

TEST(ChannelDelay, DelaysItsLinesAlikeAndChangesWithoutReplayingOldAudio) {
    ChannelDelay delay;
    delay.reserve(2, 1000);
    delay.setDelay(700);
    Signal first = ramp(1500), unlined = ramp(1500);
    const std::array<float*, 3> channels{first.data(), nullptr, unlined.data()};
    delay.process(channels, 1500);  // longer than the lines' pieces
    EXPECT_EQ(first, delayed(ramp(1500), 700));
    EXPECT_EQ(unlined, ramp(1500));

    // Shorter, the delay drops what it skips; longer, it first gives silence; 2000 is held to the longest.
    float next = 1501;
    for (const auto& [frames, expected] : {std::pair<size_t, Signal>{300, ramp(10, 1201)},
                                           {310, Signal(10)},
                                           {2000, Signal(10)},
                                           {0, ramp(10, 1531)}}) {
        delay.setDelay(frames);
        Signal piece = ramp(10, next);
        next += 10;
        const std::array<float*, 1> one{piece.data()};
        delay.process(one, piece.size());
        EXPECT_EQ(piece, expected) << frames;
    }
}

}  // namespace
}  // namespace qvapo::test
