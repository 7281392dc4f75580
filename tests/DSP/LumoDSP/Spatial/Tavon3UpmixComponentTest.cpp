/*
 * Tests the upmix of a stereo pair to eight channels by measuring levels and phases of steady
 * signals. Each test calls upmix, which builds a new component, feeds it block by block and
 * collects what it renders. Levels are read from the end of the output, once the component has
 * settled. The expected gains are products of a level for the layout, a balance curve and the
 * cosine of a rotation.
 */
#include "DSP/LumoDSP/Spatial/Tavon3UpmixComponent.h"

#include <gtest/gtest.h>

#include <memory>
#include <numbers>

#include "DSP/Primitives/Speakers.h"
#include "Support/Meters.h"

namespace qvapo::test {
namespace {

using Component = CTavon3UpmixComponent;

/// All eight channels at 48 kHz, with the balance set to `balance` just before.
Audio upmix(uint32_t mask, const Signal& left, const Signal& right, float balance = 0,
            bool forStereo = false) {
    const auto component = std::make_unique<Component>();
    component->Configure(48000, mask, forStereo);
    component->SetParameters(Component::kBalance, balance);
    // The component dictates the block length, so it is asked only after Configure.
    const size_t block = component->blockFrames();

    Audio output(Component::kChannels);
    // Frames after the last whole block are dropped, so the output can be shorter than the input.
    // The right signal must be at least as long as the left, which sets the count.
    for (size_t first = 0; first + block <= left.size(); first += block) {
        // The left and right buffers serve as both input and output, so they have to be refilled
        // before each Render.
        std::copy_n(&left[first], block, component->channel(Component::kLeft));
        std::copy_n(&right[first], block, component->channel(Component::kRight));
        component->Render();
        for (size_t c = 0; c < output.size(); ++c) {
            const float* samples = component->channel(static_cast<Component::Channel>(c));
            output[c].insert(output[c].end(), samples, samples + block);
        }
    }
    return output;
}

constexpr size_t kFrames = 64 * 1024;

// The last 16384 of 65536 frames are measured, which leaves about a second for settling.
double settledDb(const Signal& x, double hz) { return toneDb(tail(x, 16384), hz, 48000); }

TEST(Tavon3UpmixComponent, DecorrelatedSoundReachesTheRearsAndPannedSoundDoesNot) {
    // Different seeds make the two noises independent, so they share no common source that could
    // be panned to the front.
    const Signal a = noise(kFrames, 0.1, 1), b = noise(kFrames, 0.1, 2);
    const auto rearOverInputDb = [&](const Signal& right) {
        const Audio output = upmix(kMask5Point1, a, right);
        return bandLevelDb(tail(output[Component::kRearLeft], 16384), 500, 2000, 48000) -
               bandLevelDb(tail(a, 16384), 500, 2000, 48000);
    };
    EXPECT_GT(rearOverInputDb(b), -12);

    // The mask's floor, 2.04174 x 0.04, times the cosine of the rotation.
    EXPECT_NEAR(rearOverInputDb(Signal(kFrames)), -22.2, 0.7);
}

TEST(Tavon3UpmixComponent, BassReachesTheRearsAtTheLayoutsLevelTimesTheBalanceCurve) {
    const Signal bass = sine(35, 48000, kFrames), silence(kFrames);
    // The factor 0.9510565 in the check is the cosine of 18 degrees. The faintest case, balance
    // 0.99, comes to 0.583363 x 0.003564 x 0.951 = 0.00198, or -54 dB.
    const struct {
        uint32_t mask;
        Component::Channel channel;
        float balance;
        double gain;
    } cases[] = {
        {kMask5Point1, Component::kRearLeft, 0, 0.583363},
        {kMask5Point1, Component::kRearLeft, -1, 0.583363 * 2.619},
        {kMask5Point1, Component::kRearLeft, 0.7f, 0.583363 * 0.5857},
        {kMask5Point1, Component::kRearLeft, 0.99f, 0.583363 * 0.003564},
        {kMask5Point1Side, Component::kLeftSide, 0, 0.583363},
        {kMask7Point1, Component::kRearLeft, 0, 0.4125 * 0.9},
        {kMask7Point1, Component::kLeftSide, 0, 0.4125 * 0.44},
    };
    for (const auto& c : cases) {
        // The window spreads a little of the tone to DC, which passes at full level.
        EXPECT_NEAR(settledDb(upmix(c.mask, bass, silence, c.balance)[c.channel], 35),
                    toDb(c.gain * 0.9510565), 0.5)
            << std::hex << c.mask << " at " << c.balance;
    }
}

TEST(Tavon3UpmixComponent, ForStereoSpeakersTheRearsAreShiftedAQuarterTurnApart) {
    const Signal input = sine(1000, 48000, kFrames, 0.1);
    // Dividing left by right leaves their difference in phase as the angle of the ratio. Dividing
    // the two ratios then cancels any shift that is there without the stereo setting, and the
    // absolute value accepts a quarter turn in either direction.
    const auto rearRatio = [&](bool forStereo) {
        const Audio output = upmix(kMaskQuad, input, input, 0, forStereo);
        return tone(tail(output[Component::kRearLeft], 16384), 1000, 48000) /
               tone(tail(output[Component::kRearRight], 16384), 1000, 48000);
    };
    EXPECT_NEAR(std::abs(std::arg(rearRatio(true) / rearRatio(false))), std::numbers::pi / 2, 0.1);
}

}  // namespace
}  // namespace qvapo::test
