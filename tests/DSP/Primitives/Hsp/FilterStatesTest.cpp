/*
 * Checks the coefficient setters by what their filters do: a setter fills a state, an impulse or
 * tone runs through it, and the response is measured at chosen frequencies. States are handed to
 * the measuring helpers by value, so one state can be measured repeatedly or redesigned without
 * its history building up. Gains are linear, and frequencies mostly go in as fractions of the
 * sample rate.
 */
#include <numbers>

#include "HspTestSupport.h"

namespace qvapo::test {
namespace {

constexpr float kRate = 48000;

template <typename State>
Signal impulseResponse(void (CHspSystem::*process)(float*, uint32_t, State&) const, State state) {
    return filtered(process, state, impulse(4096));
}

/// The biquad that a setter designs, with its frequency in Hz.
template <typename Setter, typename... Q>
Signal design(Setter set, float gain, float hz, Q... q) {
    CHspIIR2State state;
    (state.*set)(gain, hz / kRate, q...);
    // A fresh state has no history, so the output is the impulse response of the new coefficients
    // alone.
    return impulseResponse(&CHspSystem::ProcessIIR2InPlace, state);
}

TEST(HspFilterDesign, BiquadsMeetTheirGainsAndCutsMirrorBoosts) {
    using S = CHspIIR2State;
    // The response is a plain function of gain, so one table serves boost, cut, unity and mute.
    struct Case {
        const char* name;
        Signal (*response)(float gain);
        std::vector<std::pair<double, double>> hzAndDb;  // at a gain of 4
    };
    // A gain of 4 is 12.04 dB. An octave above the centre the two peaks differ, 1.47 against 3.95
    // dB, which tells the designs apart. The shelves reach half their gain, 6.02 dB, away from the
    // frequency passed in: 300 gives 500 Hz, and 10000 gives 5500 Hz.
    const Case cases[] = {
        {"peak",
         [](float g) { return design(&S::SetPeakingEq, g, 1000, 2); },
         {{0, 0}, {1000, 12.04}, {2000, 1.47}}},
        {"bilinear peak",
         [](float g) { return design(&S::SetPeakingBilinear, g, 1000, 2); },
         {{0, 0}, {1000, 12.04}, {2000, 3.95}}},
        {"low shelf",
         [](float g) { return design(&S::SetLowShelf, g, 300, 1); },
         {{0, 12.04}, {500, 6.02}, {24000, 0}}},
        {"high shelf",
         [](float g) { return design(&S::SetHighShelf, g, 10000, 1); },
         {{0, 0}, {5500, 6.02}, {24000, 12.04}}},
        // At the corner a Butterworth shelf has the power (1 + g^2) / 2.
        {"low Butterworth",
         [](float g) { return design(&S::SetLowShelfButterworth, g, 1000); },
         {{0, 12.04}, {1000, 9.29}, {24000, 0}}},
        {"high Butterworth",
         [](float g) { return design(&S::SetHighShelfButterworth, g, 1000); },
         {{0, 0}, {1000, 9.29}, {24000, 12.04}}},
    };
    for (const Case& c : cases) {
        for (const auto& [hz, db] : c.hzAndDb) {
            EXPECT_NEAR(responseDbAt(c.response(4), hz, kRate), db, 0.02) << c.name << " at " << hz;
            // A cut is the exact reciprocal of the boost, so the same table serves with its sign
            // turned.
            EXPECT_NEAR(responseDbAt(c.response(0.25f), hz, kRate), -db, 0.02) << c.name << " at " << hz;
        }
        // Unity must return the impulse bit for bit, and a gain of zero must give complete
        // silence.
        EXPECT_EQ(c.response(1), impulse(4096)) << c.name;
        EXPECT_EQ(peak(c.response(0)), 0) << c.name;
    }
    // At half the sample rate no band is left above the corner, so even a boost changes nothing.
    EXPECT_EQ(design(&S::SetHighShelfButterworth, 4, 24000), impulse(4096));
}

TEST(HspFilterDesign, ShelfSlopesFollowQ) {
    // The analogue prototype with the slope S, an octave from its midpoint towards the flat side.
    const auto octaveAwayDb = [](double slope) {
        // A is the square root of the gain 4. At twice the midpoint the prototype's squared
        // numerator is (2 - 4)^2 + 8 * damping and its denominator (1 - 8)^2 + 8 * damping, with
        // A^2 = 4 in front.
        const double damping = 2.5 * (1 / slope - 1) + 2;  // 1/Q^2 at A = 2
        return 10 * std::log10(4 * (4 + 8 * damping) / (49 + 8 * damping));
    };
    // The midpoint lies at 150 * 5 / 3 = 250 Hz, so 500 is an octave above it; the high shelf's is
    // 550, with 275 an octave below. The same Q means a different slope in each.
    EXPECT_NEAR(responseDbAt(design(&CHspIIR2State::SetLowShelf, 4, 150, 1), 500, kRate),
                octaveAwayDb(1.2828), 0.02);
    EXPECT_NEAR(responseDbAt(design(&CHspIIR2State::SetHighShelf, 4, 1000, 1), 275, kRate),
                octaveAwayDb(0.814), 0.02);
}

TEST(HspFilterDesign, OnlyMutingClearsTheHistory) {
    CHspIIR2State state{.w1 = 1, .w2 = 2};
    state.SetPeakingEq(1, 0.1f, 1);
    state.SetLowShelf(2, 0.1f, 1);
    // Keeping the history lets a running filter take new coefficients without restarting from
    // silence.
    EXPECT_EQ(state.w2, 2);
    state.SetPeakingEq(0, 0.1f, 1);
    EXPECT_EQ(state.w2, 0);
}

TEST(HspFilterDesign, NegatedLowpassInvertsTheBass) {
    CHspIIR2State state;
    state.SetNegatedLowpass(500 / kRate);
    const Signal response = impulseResponse(&CHspSystem::ProcessIIR2InPlace, state);
    // The sign matters here, so the real part is checked; a level in dB would hide the inversion.
    EXPECT_NEAR(responseAt(response, 0, kRate).real(), -1, 0.001);
    EXPECT_NEAR(responseDbAt(response, 500, kRate), -6.02, 0.02);
}

TEST(HspFilterDesign, DualPeakingAddsTwoBoostsAndNeverCuts) {
    CHspIIR4State state;
    state.SetDualPeaking(1.4125375f, 8000, 2.5f, 1.4125375f, 2368, 2.5f, kRate);
    Signal response = impulseResponse(&CHspSystem::ProcessIIR4InPlace, state);
    // Two boosts of 3 dB overlap, so both centres rise above 3 dB.
    EXPECT_NEAR(responseDbAt(response, 2368, kRate), 5.69, 0.02);
    EXPECT_NEAR(responseDbAt(response, 8000, kRate), 4.39, 0.02);

    state.SetDualPeaking(0.5f, 8000, 0.2f, 4, 2000, 0.1f, kRate);
    response = impulseResponse(&CHspSystem::ProcessIIR4InPlace, state);
    EXPECT_NEAR(responseDbAt(response, 2000, kRate), 12.04, 0.02);
    // A gain of 0.5 would cut 6.02 dB here, but gains below 1 leave the band flat.
    EXPECT_NEAR(responseDbAt(response, 8000, kRate), 0, 0.05);
}

TEST(HspFilterDesign, PresetsAreAllpassesInQuadrature) {
    CHspIIR4State a, b;
    a.LoadPresetA();
    b.LoadPresetB();
    EXPECT_EQ(
        (std::bit_cast<std::array<uint32_t, 8>>(std::array{a.a1, a.a2, a.a3, a.a4, b.a1, b.a2, b.a3, b.a4})),
        (std::array<uint32_t, 8>{0x40322E0A, 0xC028FD4C, 0x3F6A9515, 0xBD75BBDC, 0x3FEBE133, 0xBF0FEB2C,
                                 0xBF02556C, 0x3E68424F}));
    for (const double hz : {100, 1000, 10000}) {
        const auto first = responseAt(impulseResponse(&CHspSystem::ProcessIIR4InPlace, a), hz, kRate);
        const auto second = responseAt(impulseResponse(&CHspSystem::ProcessIIR4InPlace, b), hz, kRate);
        EXPECT_NEAR(toDb(std::abs(first)), 0, 0.02) << hz;
        EXPECT_NEAR(toDb(std::abs(second)), 0, 0.02) << hz;
        // The quotient gives the phase difference directly, without wrapping two separate angles,
        // and the absolute value accepts either filter as the leading one.
        EXPECT_NEAR(std::abs(std::arg(first / second)) * 180 / std::numbers::pi, 90, 1.5) << hz;
    }
}

TEST(HspFilterDesign, HighpassIs3dBDownAtItsCutoff) {
    HspHighpass1State state;
    const auto responseFor = [&](float f) {
        state.SetCutoff(f);
        return impulseResponse(&CHspSystem::ProcessHighpass1InPlace, state);
    };
    EXPECT_NEAR(responseDbAt(responseFor(1000 / kRate), 1000, kRate), -3.01, 0.01);
    // A cutoff of zero passes the signal unchanged, and one at half the sample rate blocks it
    // entirely.
    EXPECT_EQ(responseFor(0), impulse(4096));
    EXPECT_EQ(peak(responseFor(0.5f)), 0);
}

template <typename Sample, typename State>
void checkLowpassSetters(void (CHspSystem::*process)(Sample*, uint32_t, State&) const, int open) {
    const auto levelDb = [&](State state) {
        // The amplitude of 16000 leaves the integer filters enough resolution for a tolerance of
        // 0.01 dB.
        const Signal in = sine(4800, kRate, 2000, 16000);
        const auto out = filtered(process, state, std::vector<Sample>(in.begin(), in.end()));
        return toneDb(Signal(out.begin(), out.end()), 4800, kRate) - toDb(16000);
    };
    State state{.y1 = 5};
    // Attenuation is in hundredths of a decibel, so -300 asks for -3 dB at 0.1 of the sample rate,
    // which is the 4800 Hz tone.
    state.SetAttenuationMb(-300, 0.1f);
    EXPECT_NEAR(levelDb(state), -3, 0.01);
    state.SetLevel(0.25f, 0.1f);
    EXPECT_NEAR(levelDb(state), -12.04, 0.01);
    state.SetAttenuationMb(0, 0.1f);
    // No attenuation sets k to unity, 1 in float or 32768 in integer form, and keeps y1; the
    // strong attenuation below clears both.
    EXPECT_EQ(std::pair(state.k, state.y1), (std::pair<decltype(state.k), decltype(state.k)>(open, 5)));
    state.SetAttenuationMb(-10000, 0.1f);
    EXPECT_TRUE(state.k == 0 && state.y1 == 0);
}

TEST(HspFilterDesign, OnePoleLowpassesReachTheAskedLevel) {
    checkLowpassSetters(&CHspSystem::ProcessLowpass1InPlace, 1);
    checkLowpassSetters(&CHspSystem::ProcessLowpass2InPlace, 1);
    checkLowpassSetters(&CHspSystem::ProcessLowpass1Int16InPlace, 32768);
    checkLowpassSetters(&CHspSystem::ProcessLowpass2Int16InPlace, 32768);
}

}  // namespace
}  // namespace qvapo::test
