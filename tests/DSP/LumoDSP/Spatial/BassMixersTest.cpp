#include "DSP/LumoDSP/Spatial/BassMixers.h"

#include <gtest/gtest.h>

#include "Support/Meters.h"

namespace qvapo::test {
namespace {

constexpr uint32_t kFrames = 24000;
constexpr double kRate = 48000;
constexpr uint32_t kFivePointZero = 0x37;

/// Five silent speakers, one of which may hold a tone.
struct Speakers {
    explicit Speakers(const Signal& centre = Signal(kFrames)) {
        audio[kFrontCentre] = centre;
        for (size_t slot : {kFrontLeft, kFrontRight, kFrontCentre, kBackLeft, kBackRight})
            block.channels[slot] = audio[slot].data();
    }

    double peakOf(size_t slot) const { return peak(tail(audio[slot], kFrames / 2)); }

    Audio audio{kSpeakerSlots, Signal(kFrames)};
    _AUDIOBUFFER block{.frames = kFrames};
    Signal scratch = Signal(kFrames, 1.0f);
};

template <class Mixer>
Mixer mixerAt100Hz() {
    Mixer mixer;
    for (float hz : {100.0f, 0.0f, 24000.0f})  // the last two are ignored
        mixer.SetCrossover(hz, kRate);
    return mixer;
}

TEST(BassMixers, LfeGoesToTheFullRangeSpeakersAndIsLimited) {
    const auto mix = [](double amplitude, uint32_t outputMask, uint32_t fullRange, bool lowpass) {
        Speakers out;
        mixerAt100Hz<CBassBoostMixerLFE>().MixLfeToMains(sine(100, kRate, kFrames, amplitude).data(),
                                                         out.block, out.scratch.data(), kMask5Point1,
                                                         outputMask, fullRange, lowpass);
        return out;
    };
    const Speakers toBacks = mix(0.1, kFivePointZero, 0x30, false);
    EXPECT_NEAR(toDb(toBacks.peakOf(kBackRight) / 0.1), 5.5, 0.01);
    EXPECT_EQ(toBacks.peakOf(kFrontLeft), 0);

    // The low-pass has a Q of 0.5. Without full-range speakers the fronts stand in.
    EXPECT_NEAR(toDb(mix(0.1, kFivePointZero, 0, true).peakOf(kFrontLeft) / 0.1), 5.5 - 6.02, 0.05);
    EXPECT_LT(mix(1.0, kMaskStereo, 0, false).peakOf(kFrontLeft), 1.0);
    EXPECT_EQ(mix(0.1, kMask5Point1, 0, false).peakOf(kFrontLeft), 0);
}

TEST(BassMixers, SmallSpeakersShareTheirBassInvertedAndKeepTheirSignal) {
    const Signal bass = sine(20, kRate, kFrames, 0.1);
    Speakers small(bass), all(bass), off(bass);
    auto mixer = mixerAt100Hz<CBassBoostMixerSmallSpeakers>();
    mixer.MixBassForSmallSpeakers(off.block, off.scratch.data(), kFivePointZero, 0, false);
    mixer.MixBassForSmallSpeakers(small.block, small.scratch.data(), kFivePointZero, 0, true);
    EXPECT_EQ(off.peakOf(kFrontLeft), 0);
    EXPECT_NEAR(toDb(small.peakOf(kFrontRight) / 0.1), -4.5 - toDb(1 + 0.2 * 0.2), 0.05);
    EXPECT_LT(correlation(small.audio[kFrontLeft], bass), -0.9);
    EXPECT_EQ(small.audio[kFrontCentre], bass);

    // With the same tone in the LFE, -5 and -15 dB add up.
    mixerAt100Hz<CBassBoostMixerLFE>().MixBassAllChannels(bass.data(), all.block, all.scratch.data(),
                                                          kMask5Point1, kFivePointZero, 0, true);
    EXPECT_NEAR(all.peakOf(kFrontRight) / small.peakOf(kFrontRight), 1 + fromDb(10), 0.01);
}

TEST(BassMixers, BoostTakesTheMaskOrElseTheFirstChannels) {
    for (auto [channels, mask, boosted] :
         {std::tuple{1u, 0x4u, true}, {2u, 0x3u, false}, {3u, 0u, true}, {2u, 0x80000000u, false}}) {
        const Signal input = noise(kFrames, 0.1);
        Speakers speakers(input);
        std::array<CHspBassBoostState, kSpeakerSlots> states{};
        states[kFrontCentre] = {.A = -0.9f, .B = 0.1f, .C = 0.95f};
        BoostMaskedChannels(states, {48000, kSampleTypeFloat, channels, mask}, speakers.block);
        EXPECT_EQ(speakers.audio[kFrontCentre] != input, boosted) << channels << " channels, mask " << mask;
        EXPECT_GT(speakers.peakOf(kFrontCentre), 0.05);
    }
}

}  // namespace
}  // namespace qvapo::test
