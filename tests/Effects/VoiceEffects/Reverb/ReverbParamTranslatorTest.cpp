/*
 * Checks how room settings become the numbers the reverb runs on: delay taps, pan gains and the
 * filters that set the decay. One helper applies the default room and then a second room to the
 * same settings, so a test can see which values a set of dirty bits refreshed. The other works out
 * a filter's gain from its coefficients, so the decay tests can compare decibels lost per loop
 * without running audio.
 */
#include "Effects/VoiceEffects/Reverb/ReverbParamTranslator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "Effects/VoiceEffects/Reverb/DecayFilter.h"
#include "Support/Meters.h"

namespace qvapo::test {
namespace {

// Here z stands for a delay of one sample. The feedback coefficients are stored as a recurrence
// adds them, so the denominator is 1 - a1 z - a2 z²; hence the minus signs below.
double gainAt(const ReverbFilterCoeffs& c, double hz, double rate) {
    const std::complex<double> z = std::polar(1.0, -2 * M_PI * hz / rate);
    const auto polynomial = [=](double p0, double p1, double p2) { return p0 + z * (p1 + z * p2); };
    return c.gain * std::abs(polynomial(c.b0, c.b1, c.b2) / polynomial(1, -c.a1, -c.a2));
}

/// The settings for the default room, and then for `room` with only these numbers marked.
ReverbSettings translated(const ReverbRoom& room, uint32_t dirty = kDirtyAll) {
    const ReverbConfig config = ReverbConfig::forRate(48000, 4);
    CReverbParamTranslator translator;
    translator.setConfig(&config);
    ReverbSettings settings;
    for (_HRVBPARAMS params : {_HRVBPARAMS{}, _HRVBPARAMS{room, dirty}}) {
        // Both rounds write to the same settings, so whatever the second leaves unmarked keeps the
        // default room's value. Update must also clear the bits it has handled.
        translator.Update(settings, params);
        EXPECT_EQ(params.dirty, 0u);
    }
    return settings;
}

TEST(ReverbTranslator, EachDirtyBitUpdatesAllThatDependsOnItsNumber) {
    using Room = ReverbRoom;
    const ReverbSettings defaults = translated({});
    for (const auto& [room, bit] : std::initializer_list<std::pair<Room, uint32_t>>{
             {{.size = 0.5f}, kDirtySize | kDirtyDecay},
             {{.diffusion = 0.5f}, kDirtyDiffusion},
             {{.roomGain = 1}, kDirtyRoomGain},
             {{.roomHighGain = 0.5f}, kDirtyRoomHighGain},
             {{.roomLowGain = 0.5f}, kDirtyRoomLowGain},
             {{.decaySeconds = 2}, kDirtyDecay},
             {{.highDecaySeconds = 2}, kDirtyHighDecay},
             {{.lowDecaySeconds = 2}, kDirtyLowDecay},
             {{.reflectionsGain = 1}, kDirtyReflectionsGain},
             {{.reflectionsDelaySeconds = 0.1f}, kDirtyReflectionsDelay},
             {{.reflectionsPan = {30, 0.5f}}, kDirtyReflectionsPan},
             {{.reverbGain = 1}, kDirtyReverbGain},
             {{.reverbDelaySeconds = 0.05f}, kDirtyReverbDelay},
             {{.reverbPan = {30, 0.5f}}, kDirtyReverbPan},
             {{.echoSeconds = 0.1f}, kDirtyEchoTime},
             {{.echoDepth = 0.5f}, kDirtyEchoDepth},
             {{.modulationSeconds = 1}, kDirtyModulationTime},
             {{.modulationDepth = 1}, kDirtyModulationDepth},
             {{.highReferenceHz = 3000}, kDirtyHighReference},
             {{.lowReferenceHz = 100}, kDirtyLowReference},
         }) {
        // One bit must do as much as marking everything, so nothing that depends on the number
        // stays stale. The second check proves that the number matters at all, the third that an
        // unmarked number is ignored.
        EXPECT_TRUE(translated(room, bit) == translated(room)) << bit;
        EXPECT_FALSE(translated(room, bit) == defaults) << bit;
        EXPECT_TRUE(translated(room, 0) == defaults) << bit;
    }
}

TEST(ReverbTranslator, TheLateTapsFallAtTheirFractionsOfTheLoop) {
    // At half size nothing is capped: zone k's taps are 0.1 s + k quarter seconds + their distance back.
    const ReverbSettings settings = translated({.size = 0.5f});
    EXPECT_EQ(settings.lateCombs[0].taps, (std::array<uint32_t, 4>{3336, 24712, 33680, 48024}));
    EXPECT_EQ(settings.lateCombs[1].taps, (std::array<uint32_t, 4>{2896, 23472, 35336, 45864}));
    EXPECT_EQ(settings.zones[2].tap, 35336u);
    EXPECT_EQ(settings.lateCombs[1].delay, 24000u);
}

TEST(ReverbTranslator, PansByInverseSquaredDistance) {
    const auto gains = [](ReverbPan pan, size_t count) {
        Signal shares(count);
        ComputePanGains(pan, shares, 4);
        return shares;
    };
    // Straight ahead on the unit circle, the squared distance is 0.586 to a front corner and 3.414
    // to a rear one. The inverses 1.707 and 0.293, divided by their sum over four speakers, 4,
    // give 0.4268 and 0.0732.
    EXPECT_LT(maxDifference(gains({0, 0}, 4), Signal({0.4268f, 0.4268f, 0.0732f, 0.0732f})), 1e-3);
    EXPECT_LT(maxDifference(gains({77, 1}, 4), Signal(4, 0.25f)), 1e-6);
    // The source sits just short of the last speaker, at radius 0.9998, so the distance is tiny
    // but not zero and that speaker takes practically everything.
    EXPECT_LT(maxDifference(gains({135, 1 - 0.707f * std::sqrt(2.0f)}, 4), Signal({0, 0, 0, 1})), 1e-6);
    EXPECT_LT(maxDifference(gains({-90, 0.5f}, 2), Signal({0.75f, 0.25f})), 1e-6);
}

TEST(DecayLaw, EachBandLoses60DbInItsOwnTime) {
    // A loop of 4800 samples lasts 0.1 s, so the middle band loses 60 x 0.1 / 2 = 3 dB per pass,
    // the treble 6 dB and the bass 1.5 dB.
    const ReverbFilterCoeffs filter =
        DecayLaw({.decaySeconds = 2, .highDecaySeconds = 1, .lowDecaySeconds = 4}, 48000).filterFor(4800);
    EXPECT_NEAR(toDb(gainAt(filter, 0, 48000)), -1.5, 0.05);
    EXPECT_NEAR(toDb(gainAt(filter, 500, 48000)), -3, 0.5);
    EXPECT_NEAR(toDb(gainAt(filter, 24000, 48000)), -6, 0.1);
}

TEST(DecayLaw, NoLoopGainsAtAnyCornerOfTheRanges) {
    // Each of the seven bits picks the low or high end of one range, which makes 128 corners. The
    // tightest loses only 60 x 0.05 / 40 = 0.075 dB per pass.
    for (uint32_t corner = 0; corner < 1 << 7; ++corner) {
        const auto pick = [=](int bit, float low, float high) {
            return (corner >> bit & 1) != 0 ? high : low;
        };
        const float rate = pick(0, 44100, 96000), decay = pick(1, 1, 20);
        const ReverbFilterCoeffs c = DecayLaw({.decaySeconds = decay,
                                               .highDecaySeconds = decay * pick(2, 0.1f, 2),
                                               .lowDecaySeconds = decay * pick(3, 0.1f, 2),
                                               .highReferenceHz = pick(4, 20, 0.45f * rate),
                                               .lowReferenceHz = pick(5, 20, 0.45f * rate)},
                                              rate)
                                         .filterFor(rate * pick(6, 0.05f, 1));
        // With these signs, both poles lie inside the unit circle exactly when a2 > -1 and |a1| <
        // 1 - a2.
        ASSERT_TRUE(c.a2 > -1 && 1.0 - c.a2 > std::abs(c.a1)) << "unstable poles at corner " << corner;
        for (double hz = rate / 2; hz > 0.01; hz *= 0.9)
            ASSERT_LT(gainAt(c, hz, rate), 1) << hz << " Hz at corner " << corner;
    }
}

}  // namespace
}  // namespace qvapo::test
