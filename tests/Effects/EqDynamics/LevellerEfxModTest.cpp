/*
 * Plays bursts, tones and noise through a Chain that holds a leveller or the AGC, and compares the
 * output with the input. Some tests read a gain in decibels around one moment, others look for the
 * input again at a set delay. A chain kept across calls carries its gain and its delay lines
 * along, so there the order of set, process and settle is part of what is tested. The last test
 * runs two limiters as well, which must meet the same rule on stale audio.
 */
#include <gtest/gtest.h>

#include "Module/Keys/EqDynamicsKeys.h"
#include "Module/Keys/SpatialKeys.h"
#include "Support/Bursts.h"
#include "Support/Chain/Chain.h"

namespace qvapo::test {
namespace {

constexpr ModuleId kFirm = EFXNODE_ORIM_DUNOR;
constexpr ModuleId kGentle = EFXNODE_ORIM_DUNOR_PB;
constexpr ModuleId kAgc = EFXNODE_DUNOR;

TEST(VolumeLevellerModule, LevelsEachChannelOnItsOwnAtTheSpeedOfItsMode) {
    const struct {
        ModuleId id;
        double earlyDb, quietDb, loudDb;
    } cases[] = {{kFirm, 14.7, 18.2, 0.85}, {kGentle, 9.4, 18.0, 1.2}};
    // The channels lie about 24 dB apart, so a gain shared between them could not give the quiet
    // one its 18 dB and the loud one only about 1 dB.
    const Audio input{bursts(0.03, 12.2), bursts(0.5, 12.2)};
    for (const auto& c : cases) {
        const Audio output = Chain({c.id}, stereo(48000), {{PKEY_QV_Tavon3D_7, true}}).processAligned(input);
        // At 1.75 s the quiet channel is still on its way up: kFirm has reached 14.7 of its 18.2
        // dB, kGentle only 9.4 of 18.0, which tells the two speeds apart.
        EXPECT_NEAR(gainDbAround(1.75, output[0], input[0]), c.earlyDb, 0.2) << c.id;
        EXPECT_NEAR(gainDbAround(12.15, output[0], input[0]), c.quietDb, 0.2) << c.id;
        EXPECT_NEAR(gainDbAround(12.15, output[1], input[1]), c.loudDb, 0.2) << c.id;
    }
}

TEST(VolumeLevellerModule, OnlyDelaysASteadyToneInEveryChannelOnce) {
    const struct {
        uint32_t mask, rate;
        size_t delay;
    } cases[] = {
        {kMaskStereo, 48000, 96}, {kMaskMono, 16000, 48}, {kMask6Point1Side, 44100, 96}, {0x3C, 96000, 96}};
    for (const auto& c : cases) {
        const Signal tone = sine(1500, c.rate, c.rate / 2, 0.03);
        Chain chain({kGentle}, layout(c.mask, c.rate), {{PKEY_QV_Tavon3D_7, true}});
        for (const Signal& output : chain.processAligned(Audio(std::popcount(c.mask), tone)))
            EXPECT_EQ(output, delayed(tone, c.delay)) << c.mask;
    }
}

TEST(VolumeLevellerModule, FollowsStrengthAndVariantWhileRunning) {
    // At -33.4 dB the curve gives 0.492 of its boost, which is 25 dB at half strength and 50 dB in a variant.
    Chain chain({kFirm}, mono(48000), {{PKEY_QV_Tavon3D_7, true}, {PKEY_QV_Tavon3D_9, 0.5f}});
    const Signal input = bursts(0.03, 4.8);
    for (const auto& [variant, db] : {std::pair{0.0f, 12.3}, {1.0f, 24.6 + 4}, {2.0f, 24.6 - 9}}) {
        chain.set(PKEY_QV_Tavon3D_1, variant);
        EXPECT_NEAR(gainDbAround(4.55, chain.process({input})[0], input), db, 0.3) << variant;
    }
    // Below the gate the gain stands still, which leaves the quiet variant's loudness contour.
    const double middleDb = chain.gainDbAt(1500, 0, 0, 1e-5);
    // The loop has left the chain at variant 2. Measuring against 1500 Hz cancels the gain that
    // stands still, whatever it is, and leaves the shape of the contour.
    EXPECT_GT(chain.gainDbAt(50, 0, 0, 1e-5), middleDb + 5);
    EXPECT_GT(chain.gainDbAt(16000, 0, 0, 1e-5), middleDb + 2);
}

TEST(AgcModule, CompressesAboveItsThresholdByTheLouderChannel) {
    // From 0.1 down to 0.01 the input falls by 20 dB and the gain rises by 12, so the output falls
    // by 8. The same slope would give 26.3 dB at 0.0005, so the 22 dB expected there is a cap.
    // Both channels must get the louder one's gain, although the left one stays at 0.0001.
    for (const auto& [amplitude, db] : {std::pair{0.1, -1.3}, {0.01, 10.7}, {0.0005, 22.0}}) {
        const Audio input{sine(1000, 48000, 48000, 0.0001), sine(1000, 48000, 48000, amplitude)};
        const Audio output = Chain({kAgc}, stereo(48000), {{QVPKEY_Dunor_Enable, true}}).process(input);
        for (size_t c = 0; c < 2; ++c)
            EXPECT_NEAR(gainDbAround(0.9, output[c], input[c]), db, 0.1) << amplitude;
    }
}

TEST(AgcModule, LevelsTheFrontPairOrAMonoChannelAndDelaysEveryChannelAlike) {
    const struct {
        uint32_t mask, rate;
        // In frames: 20 ms less one at 44100 and 48000 Hz, but still 959 at 96000 Hz, where that
        // is only about 10 ms.
        size_t delay;
    } cases[] = {{kMaskStereo, 48000, 959},
                 {kMaskMono, 44100, 881},
                 {kMask5Point1, 48000, 959},
                 {kMask7Point1, 48000, 959},
                 {kMaskStereo, 96000, 959}};
    for (const auto& c : cases) {
        const Audio input = noiseAudio(std::popcount(c.mask), 14400, 1e-4);
        const Audio output =
            Chain({kAgc}, layout(c.mask, c.rate), {{QVPKEY_Dunor_Enable, true}}).processAligned(input);
        for (size_t channel = 0; channel < input.size(); ++channel) {
            const Signal expected = scaled(delayed(input[channel], c.delay), channel < 2 ? fromDb(22) : 1.0);
            EXPECT_LT(maxDifference(tail(output[channel], 9600), tail(expected, 9600)), 1e-6)
                << c.mask << " at " << c.rate << ", " << channel;
        }
    }
}

TEST(AgcModule, LevelsWhenSwitchedOnAfterAChangeOfRate) {
    Chain chain({kAgc}, stereo(44100));
    EXPECT_NEAR(chain.gainDbAt(1000, 0, 0, 0.01), 0, 0.001);
    chain.set(QVPKEY_Dunor_Enable, true);
    EXPECT_NEAR(chain.gainDbAt(1000, 0, 0, 0.01), 10.7, 0.3);
}

TEST(AgcModule, InABandSectionDelaysBy20MillisecondsOfTheLowestBand) {
    // Noise well inside the lowest band, which the band split hands to the module at the base rate.
    const auto lowNoise = [](size_t frames) {
        Signal x = noiseAudio(1, frames, 1e-4)[0];
        float y = 0;
        for (float& sample : x)
            sample = y += 0.05f * (sample - y);
        return x;
    };
    for (const uint32_t rate : {88200u, 96000u, 176400u}) {
        const uint32_t base = rate % 44100 == 0 ? 44100 : 48000;
        const size_t expected = (std::lround(0.02 * base) - 1) * (rate / base);  // a tap of 20 ms, less one
        const Signal x = lowNoise(rate / 4);
        const Audio input{x, x};
        const auto through = [&](std::vector<ModuleId> modules) {
            return Chain(modules, stereo(rate), {{QVPKEY_Dunor_Enable, true}}).processAligned(input)[0];
        };
        // The same section without the AGC is the reference, so what the split and the combine do
        // to the signal is in both and the AGC's own delay remains.
        const Signal section = through({EFXNODE_ORIM_BANDSPLIT, EFXNODE_ORIM_BANDCOMBINE});
        const Signal levelled = through({EFXNODE_ORIM_BANDSPLIT, kAgc, EFXNODE_ORIM_BANDCOMBINE});
        EXPECT_EQ(delayOf(levelled, section, 2 * expected), expected) << rate;
    }
}

TEST(LookAheadModules, DoNotReplayOldAudioWhenSwitchedOnAgain) {
    const std::pair<ModuleId, Key<bool>> cases[] = {{kFirm, PKEY_QV_Tavon3D_7},
                                                    {kAgc, QVPKEY_Dunor_Enable},
                                                    {EFXMOD_LIMITER, QVPKEY_ORIM_Limiter_Enable},
                                                    {EFXNODE_ORIM_LIMITER, QVPKEY_ORIM_Limiter_Enable}};
    const Audio sound = noiseAudio(2, 4800, 0.5);
    for (const auto& [id, enable] : cases) {
        Chain chain({id}, stereo(48000), {{enable, true}});
        // Sound is played with the module on and again with it off, so audio from either state
        // could be left in a delay line. Silence after the switch back on must therefore give
        // exactly zero.
        chain.process(sound);
        chain.set(enable, false);
        chain.process(sound);
        chain.settle();
        chain.set(enable, true);
        EXPECT_EQ(peak(chain.process(Audio(2, Signal(4800)))[0]), 0.0) << id;
    }
}

}  // namespace
}  // namespace qvapo::test
