/*
 * Checks two limiters for their ceiling, their delay, the channels they act on and the switches
 * they obey. Most tests build their chain with limiter(), which adds the enable key, while those
 * about other ways to start or stop limiting set up a Chain directly. Inputs at or below full
 * scale must come out sample for sample, and louder ones show the gain that was applied.
 */
#include <gtest/gtest.h>

#include "Module/EffectTypes.h"
#include "Module/Keys/CommonKeys.h"
#include "Module/Keys/EqDynamicsKeys.h"
#include "Support/Chain/Chain.h"

namespace qvapo::test {
namespace {

constexpr ModuleId kLookAhead = EFXMOD_LIMITER;
constexpr ModuleId kPeak = EFXNODE_ORIM_LIMITER;

/// One key switches both limiters on.
Chain limiter(ModuleId id, Format format, Settings settings = {}) {
    settings.push_back({QVPKEY_ORIM_Limiter_Enable, true});
    return Chain({id}, format, settings);
}

TEST(LimiterModules, HoldTheirCeilingFromTheOnsetWithOneGainForAllChannels) {
    // The channels stand 4 to 1, and one shared gain keeps them so: at a ceiling of 0.983 the gain
    // is 0.4915, which takes 2.0 to 0.983 and 0.5 to 0.246. With a gain of its own the right
    // channel would stay at 0.5.
    const Audio input{sine(1000, 48000, 24000, 2.0), sine(1000, 48000, 24000, 0.5)};
    for (const auto& [id, ceiling] : {std::pair{kLookAhead, 0.983}, {kPeak, 1.0}}) {
        const Audio output = limiter(id, stereo(48000)).process(input);
        EXPECT_LE(peak(output[0]), 1.000001) << id;
        EXPECT_NEAR(peak(tail(output[0], 4800)), ceiling, 0.002) << id;
        EXPECT_NEAR(peak(tail(output[1], 4800)), ceiling / 4, 0.0005) << id;
    }
}

TEST(LimiterModules, OnlyDelayWhatStaysBelowFullScale) {
    const struct {
        ModuleId id;
        uint32_t rate;
        // In frames: 72 at 48000 Hz and 144 at 96000 Hz are both 1.5 ms. At 192000 Hz kPeak goes
        // on to 288 while kLookAhead is back at 72, and the lowest rate listed for each has no
        // delay.
        size_t delay;
    } cases[] = {{kLookAhead, 16000, 0},   {kLookAhead, 48000, 72}, {kLookAhead, 96000, 144},
                 {kLookAhead, 192000, 72}, {kPeak, 8000, 0},        {kPeak, 24000, 36},
                 {kPeak, 44100, 72},       {kPeak, 96000, 144},     {kPeak, 192000, 288}};
    const Audio input = noiseAudio(2, 9600, 1.0);
    for (const auto& c : cases) {
        const Audio output = limiter(c.id, stereo(c.rate)).processAligned(input);
        EXPECT_EQ(output[1], delayed(input[1], c.delay)) << c.id << " at " << c.rate;
    }
}

TEST(LimiterModules, TakeEachChosenChannelOnceAndHoldTheRestBackAlike) {
    const struct {
        ModuleId id;
        uint32_t mask;
        size_t limited;
        Settings settings;
    } cases[] = {
        {kLookAhead, kMaskSurround, 4},
        {kLookAhead, kMask7Point1, 8},
        {kLookAhead, kMask6Point1, 7},
        {kLookAhead, kMask6Point1Side, 7},
        {kLookAhead, kMask5Point1, 2, {{PKEY_QV_SharedEnable, true}}},
        {kPeak, kMaskMono, 1},
        {kPeak, kMaskQuad, 4},
        {kPeak, kMask5Point1Side, 6},
        {kPeak, kMask6Point1Side, 7},
        {kPeak, kMask7Point1, 2, {{QVPKEY_ORIM_Speaker_Mode, kSpeakerModeHeadphones}}},
    };
    const Signal loud(4800, 2.0f);
    for (const auto& c : cases) {
        const Audio input(std::popcount(c.mask), loud);
        const Audio output = limiter(c.id, layout(c.mask, 48000), c.settings).processAligned(input);
        for (size_t channel = 0; channel < input.size(); ++channel) {
            // Channels past the limited ones keep their level but must wait the same 72 frames, or
            // the speakers would fall out of step. The tolerance of 0.02 covers both ceilings,
            // 0.983 and 1.0.
            const Signal expected = delayed(channel < c.limited ? scaled(loud, 0.5) : loud, 72);
            EXPECT_LT(maxDifference(output[channel], expected), 0.02)
                << "case " << &c - cases << ", " << channel;
        }
    }
}

TEST(LimiterModules, ThePeakLimiterKeepsEachChannelsDelayLineThroughAChangeOfSpeakerMode) {
    // A quiet tone on the back pair, which the stereo mode passes by: whichever mode the limiter is in,
    // BL and BR keep their lines, so once the tone has left them they stay silent.
    Chain chain = limiter(kPeak, layout(kMaskQuad, 48000), {{QVPKEY_ORIM_Speaker_Mode, kSpeakerModeStereo}});
    const auto play = [&](bool tone) {
        const Signal back = tone ? sine(1000, 48000, 4800, 0.5) : Signal(4800);
        return chain.process({Signal(4800), Signal(4800), back, back});
    };
    // This tone leaves its last frames in the back pair's lines. If the other mode had lines of
    // its own, the silence played there would not flush them, and they would come out after the
    // switch back.
    play(true);
    chain.set(QVPKEY_ORIM_Speaker_Mode, kSpeakerModeAsStream);
    play(true);
    play(false);
    chain.set(QVPKEY_ORIM_Speaker_Mode, kSpeakerModeStereo);
    const Audio output = play(false);
    for (size_t channel = 0; channel < output.size(); ++channel)
        EXPECT_EQ(peak(output[channel]), 0.0) << channel;
}

TEST(LimiterModules, TheLookAheadLimiterWaitsForAnotherEffectAndRefusesSideSurround) {
    Chain chain({kLookAhead}, stereo(48000));
    EXPECT_NEAR(chain.gainDbAt(1000, 0, 0, 2.0), 0, 0.001);
    chain.set(QVPKEY_EQ_Enable, true);
    EXPECT_NEAR(chain.gainDbAt(1000, 0, 0, 2.0), toDb(0.983 / 2), 0.02);
    EXPECT_TRUE(chain.listsEffect(kEffectSpeakerProtection));

    // Built without a lock, so that the refusal can be read from negotiate(). The peak limiter
    // does take this layout, as the table above shows.
    EXPECT_NE(Chain({kLookAhead}, layout(kMask5Point1Side, 48000), {}, {.lock = false}).negotiate(), S_OK);
}

TEST(LimiterModules, ThePeakLimiterStopsAfterItsActiveTimeUntilTheNextLock) {
    Chain chain({kPeak}, stereo(48000), {{PKEY_QV_OrimLimiter_2, 2.0f}}, {.callFrames = 128});
    // 750 calls of 128 frames are 96000 frames, the 2 s of active time at 48000 Hz, so the next
    // sample must be an untouched 2.0. The relock between the passes has to start the time afresh.
    for (int lock = 0; lock < 2; ++lock, chain.relock()) {
        const Signal output = chain.process(Audio(2, Signal(760 * 128, 2.0f)))[0];
        EXPECT_NEAR(peak(slice(output, 0, 750 * 128)), 1.0, 1e-5);
        EXPECT_EQ(output[750 * 128], 2.0f);
    }
}

TEST(LimiterModules, ThePeakLimiterObeysTheHighBandSwitch) {
    const Audio input = noiseAudio(2, 9600, 2.0);
    EXPECT_EQ(
        limiter(kPeak, stereo(96000), {{QVPKEY_High_Band_Process_Enabled, false}}).processAligned(input),
        input);
}

}  // namespace
}  // namespace qvapo::test
