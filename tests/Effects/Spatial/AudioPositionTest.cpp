/*
 * Runs the audio position module in whole chains and reads what it leaves in a shared memory
 * section. The fixture creates and maps that section before a chain is made, then finds a client
 * count there, followed by eight records of a flag and four floats. The first test checks
 * direction and level, the second how streams claim and give up records.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "Platform/Handle.h"
#include "Support/Chain/Chain.h"

namespace qvapo::test {
namespace {

/// Plays the software that creates the memory, and reads it as plain words.
class AudioPosition : public testing::Test {
protected:
    ~AudioPosition() override { UnmapViewOfFile(words_); }

    static Chain stream(uint32_t mask) { return {{EFXNODE_AUDIO_POSITION}, layout(mask, 48000)}; }

    /// A tone with an RMS level of 0.3536 in one channel.
    static void play(Chain& chain, size_t channel) {
        // The 960 samples hold 20 whole periods, so the RMS is exact. The output must equal the
        // input, since the module only measures.
        Audio input(chain.formats().input.channels, Signal(960));
        input[channel] = sine(1000, 48000, 960, 0.5);
        EXPECT_EQ(chain.processAligned(input), input);
    }

    uint32_t& clients() { return words_[0]; }
    uint32_t inUse(size_t record) const { return words_[1 + 5 * record]; }
    float value(size_t record, size_t index) const {
        return std::bit_cast<float>(words_[2 + 5 * record + index]);
    }

    // One count and eight records of five words make 41 words, or 164 bytes.
    UniqueHandle mapping_{CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 164,
                                             L"Global\\{37C7A6F0-FE48-489B-B903-67B2B87721A1}")};
    uint32_t* words_ = static_cast<uint32_t*>(MapViewOfFile(mapping_.get(), FILE_MAP_ALL_ACCESS, 0, 0, 164));
};

TEST_F(AudioPosition, PointsAtTheSpeakerThatPlays) {
    struct Case {
        uint32_t mask;
        size_t channel;
        float x, z;
    };
    // A speaker halfway between two axes splits this level: 0.3536 * 0.7071 = 0.25 on x and on z.
    constexpr float kRms = 0.3536f;
    for (const auto& [mask, channel, x, z] : {Case{kMask5Point1Side, 5, kRms, 0},
                                              {kMaskStereo, 0, -0.25, -0.25},
                                              {kMaskMono, 0, 0, -kRms},
                                              {kMask5Point1, 5, 0.25, 0.25},
                                              {kMask5Point1, 3, 0, 0},
                                              {kMask6Point1, 6, 0, kRms},
                                              {kMask6Point1Side, 5, -kRms, 0}}) {
        SCOPED_TRACE(testing::Message() << std::hex << mask << " channel " << channel);
        Chain chain = stream(mask);
        play(chain, channel);
        EXPECT_NEAR(value(0, 0), x, 0.001);
        EXPECT_NEAR(value(0, 1), 0, 0.001);
        EXPECT_NEAR(value(0, 2), z, 0.001);
        EXPECT_NEAR(value(0, 3), std::hypot(x, z), 0.001);
    }
}

TEST_F(AudioPosition, HasRoomForEightStreamsAndCleansUpAfterEach) {
    std::vector<Chain> chains;
    // The ninth stream finds no free record, so it must play on without being counted.
    for (size_t i = 0; i < 9; ++i)
        chains.push_back(stream(kMaskStereo));
    play(chains[8], 0);
    EXPECT_EQ(clients(), 8u);
    for (size_t record = 0; record < 8; ++record) {
        EXPECT_EQ(inUse(record), 1u);
        EXPECT_EQ(value(record, 3), 0);
    }

    play(chains[2], 0);
    EXPECT_GT(value(2, 3), 0.3);
    chains[2].unlock();
    EXPECT_EQ(clients(), 7u);
    EXPECT_EQ(inUse(2), 0u);
    for (size_t index = 0; index < 4; ++index)
        EXPECT_EQ(value(2, index), 0);

    chains[8].relock();
    play(chains[8], 0);
    EXPECT_GT(value(2, 3), 0.3);

    // Eight streams still hold records here, so the count must stop at 0 instead of wrapping round
    // as they leave.
    clients() = 1;  // as after a restart of the reader
    chains.clear();
    EXPECT_EQ(clients(), 0u);
}

}  // namespace
}  // namespace qvapo::test
