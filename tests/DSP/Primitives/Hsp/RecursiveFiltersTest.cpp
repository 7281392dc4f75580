/*
 * Tests the generic recursive filters, their gliding versions and two coupled stereo networks. The
 * fixed filters are wrapped as Filter objects that own their state, listed with the polynomials of
 * their transfer functions, and compared with a plain difference equation in double precision.
 * Further tests over the same list check how silence, negative zero and decay are handled. The
 * glides are compared with fixed filters retuned group by group or with short sequences worked out
 * by hand.
 */
#include <functional>

#include "HspTestSupport.h"

namespace qvapo::test {
namespace {

using H = CHspSystem;
using Polynomial = std::vector<double>;

/// The textbook difference equation, with the denominator 1 + a[1]/z + ...
Signal differenceEquation(const Polynomial& b, const Polynomial& a, const Signal& x) {
    std::vector<double> y(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        // The bound k <= i treats everything before the first sample as zero, which matches a
        // filter starting from rest.
        for (size_t k = 0; k < b.size() && k <= i; ++k)
            y[i] += b[k] * x[i - k];
        for (size_t k = 1; k < a.size() && k <= i; ++k)
            y[i] -= a[k] * y[i - k];
    }
    return {y.begin(), y.end()};
}

/// A filter with its state; a copy starts from the same state.
using Filter = std::function<void(float*, uint32_t)>;

template <typename State>
Filter filterOf(void (H::*process)(float*, uint32_t, State&) const, State state) {
    // The lambda holds the state by value and is mutable, so successive calls continue the same
    // signal, while copying the Filter copies its current history.
    return [=](float* buf, uint32_t n) mutable { (kGeneric.*process)(buf, n, state); };
}

Signal run(Filter& filter, Signal x, uint32_t block) {
    // Each call gets a full block, so the length of x must be a multiple of block.
    for (size_t i = 0; i < x.size(); i += block)
        filter(&x[i], block);
    return x;
}

struct FixedFilter {
    const char* name;
    Filter filter;
    Polynomial b, a;
};

std::vector<FixedFilter> fixedFilters() {
    // Wrapped by hand, because this operation takes separate input and output pointers, here both
    // set to the same buffer.
    const Filter third = [s = CHspIIR3State{0.5f, -0.3f, 0.1f, 1, 2, 3, 4}](float* buf, uint32_t n) mutable {
        kGeneric.ProcessIIR3(buf, buf, n, s);
    };
    // The IIR states list the feedback terms first, with the opposite sign to a: 0.5 and -0.3
    // stand for {1, -0.5, 0.3}. Glide entries have equal start and target values and so act as
    // fixed filters. The low-pass 2 entries are two equal one-pole sections, with 0.3 * 0.3 = 0.09
    // and (1 - 0.7/z) squared.
    return {
        {"IIR1", filterOf(&H::ProcessIIR1InPlace, {0.5f, 1, 2}), {1, 2}, {1, -0.5}},
        {"IIR2", filterOf(&H::ProcessIIR2InPlace, {0.5f, -0.3f, 1, 2, 3}), {1, 2, 3}, {1, -0.5, 0.3}},
        {"IIR3", third, {1, 2, 3, 4}, {1, -0.5, 0.3, -0.1}},
        {"IIR4",
         filterOf(&H::ProcessIIR4InPlace, {0.5f, -0.3f, 0.1f, -0.2f, 1, 2, 3, 4, 5}),
         {1, 2, 3, 4, 5},
         {1, -0.5, 0.3, -0.1, 0.2}},
        {"all-pass", filterOf(&H::ProcessAllpass1InPlace, {0.6f}), {-0.6, 1}, {1, -0.6}},
        // 2 (1 + 0.25 (1 + 1/z) / (1 - 0.5/z)) (1 - 1/z) / (1 - 0.5/z)
        {"bass boost", filterOf(&H::ProcessBassBoost, {-0.5f, 0.25f, 2}), {2.5, -3, 0.5}, {1, -1, 0.25}},
        {"high-pass", filterOf(&H::ProcessHighpass1InPlace, {0.5f, 0.8f}), {0.8, -0.8}, {1, -0.5}},
        {"high-pass glide", filterOf(&H::ProcessHighpass1GlideInPlace, {0.8f, 0.8f}), {0.8, -0.8}, {1, -0.6}},
        {"low-pass 1", filterOf(&H::ProcessLowpass1InPlace, {0.3f}), {0.3}, {1, -0.7}},
        {"low-pass 1 glide", filterOf(&H::ProcessLowpass1GlideInPlace, {0.3f, 0.3f}), {0.3}, {1, -0.7}},
        {"low-pass 2", filterOf(&H::ProcessLowpass2InPlace, {0.3f}), {0.09}, {1, -1.4, 0.49}},
        {"low-pass 2 glide",
         filterOf(&H::ProcessLowpass2GlideInPlace, {0.3f, 0.3f}),
         {0.09},
         {1, -1.4, 0.49}},
    };
}

TEST(HspRecursiveFilters, FollowTheirTransferFunctionsInAnyBlockSize) {
    const Signal in = noise(480);
    for (FixedFilter& f : fixedFilters()) {
        // The copy has to be made before the first run, while the history is still empty.
        Filter second = f.filter;
        const Signal whole = run(f.filter, in, 480);
        EXPECT_LT(maxDifference(whole, differenceEquation(f.b, f.a, in)), 1e-5) << f.name;
        // The block size must not change a single bit, whereas the double-precision reference is
        // allowed rounding differences.
        EXPECT_EQ(run(second, in, 8), whole) << f.name;
    }
}

TEST(HspRecursiveFilters, ASilentBlockGivesZerosAndClearsTheHistory) {
    const Signal in = noise(16);
    // The nonzero values are all below the smallest normal float, about 1.18e-38, and must count
    // as silence.
    const Signal denormals{0, 1e-45f, -1e-40f, 0, 0, 0, 1e-38f, 0};
    const Signal withNegativeZero{0, 0, 0, 0, 0, 0, 0, -0.0f};
    for (FixedFilter& f : fixedFilters()) {
        const Signal fromRest = run(f.filter, in, 16);
        EXPECT_THAT(run(f.filter, denormals, 8), Each(0)) << f.name;
        // Equal output to the first run proves that the silent block cleared the history.
        EXPECT_EQ(run(f.filter, in, 16), fromRest) << f.name;
        // A single negative zero makes the block count as signal, so the filter still rings from
        // its history.
        EXPECT_NE(run(f.filter, withNegativeZero, 8)[0], 0) << f.name;
    }
}

TEST(HspRecursiveFilters, ComeToRestWhenTheSignalIsMultipliedByZero) {
    for (FixedFilter& f : fixedFilters()) {
        run(f.filter, noise(16), 16);
        // Negative zeros keep the silence shortcut from clearing the history, so the filters must
        // decay to exact zero through their own arithmetic within 2048 samples.
        EXPECT_THAT(tail(run(f.filter, Signal(2048, -0.0f), 64), 64), Each(0)) << f.name;
    }
}

TEST(HspRecursiveFilters, OpenOnePolesPassAndClosedOnesMute) {
    const Signal in = ramp(4);
    Signal out(4);
    HspLowpass2State lowpass{.k = 1};
    kGeneric.ProcessLowpass2(out.data(), in.data(), 4, lowpass);
    EXPECT_EQ(out, in);
    lowpass.k = 0;
    EXPECT_THAT(filtered(&H::ProcessLowpass2InPlace, lowpass, in), Each(0));
    // Although the output is muted, the history holds the last two samples of the ramp.
    EXPECT_EQ(std::pair(lowpass.u1, lowpass.y1), std::pair(3.0f, 4.0f));

    HspHighpass1GlideState highpass{1, 1};
    // At a gain of 1 in both fields the high-pass lets everything through, and its accumulator
    // ends on the last input.
    EXPECT_EQ(filtered(&H::ProcessHighpass1GlideInPlace, highpass, in), in);
    EXPECT_EQ(highpass.s, 4);
}

TEST(HspRecursiveFilters, AnEmptyBlockIsNeitherReadNorDividedBy) {
    HspLowpass2State open{1, 7, 7};
    // The null pointer would crash on the first access, so a count of 0 must return before
    // touching the buffer or the history.
    kGeneric.ProcessLowpass2InPlace(nullptr, 0, open);
    EXPECT_EQ(open.y1, 7);
    // The targets cover a fade to closed, a partial glide and a filter that stays open. With no
    // groups in the block there is nothing to divide the change by.
    for (const int32_t target : {0, 100, 32768}) {
        HspLowpass2GlideStateInt16 glide{32768, target, 7, 7};
        kGeneric.ProcessLowpass2GlideInt16InPlace(nullptr, 0, glide);
        EXPECT_EQ(glide.y1, 7);
    }
}

/// A glide equals the fixed filter retuned before each group of four.
template <typename Sample, typename Glide, typename Fixed, typename Retune>
void checkLowpassGlide(void (H::*glide)(Sample*, uint32_t, Glide&) const, Glide state,
                       void (H::*process)(Sample*, uint32_t, Fixed&) const, Retune coefficientOfGroup) {
    // The level of 20000 gives the integer filters a useful range and still fits in 16 bits.
    const Signal source = noise(64, 20000);
    const std::vector<Sample> in(source.begin(), source.end());
    std::vector<Sample> expected = in;
    Fixed fixed;
    for (int group = 0; group < 16; ++group) {
        fixed.k = coefficientOfGroup(group);
        (kGeneric.*process)(&expected[4 * group], 4, fixed);
    }
    // Taken before the glide runs, since the operation gets the state by reference and may change
    // it.
    const auto target = state.kTarget;
    EXPECT_EQ(filtered(glide, state, in), expected);
    EXPECT_EQ(state.k, target);
    EXPECT_EQ(state.y1, fixed.y1);
}

TEST(HspGlides, LowpassesStepOnceAGroupAndEndOnTheTarget) {
    // The change of 0.5 is spread over 16 groups, 1/32 each, so the last group runs at 0.28125 and
    // the target is reached after it. These steps are exact in binary, which the exact comparison
    // needs.
    const auto falling = [](int group) { return 0.75f - group / 32.0f; };
    checkLowpassGlide(&H::ProcessLowpass1GlideInPlace, {0.75f, 0.25f}, &H::ProcessLowpass1InPlace, falling);
    checkLowpassGlide(&H::ProcessLowpass2GlideInPlace, {0.75f, 0.25f}, &H::ProcessLowpass2InPlace, falling);
    checkLowpassGlide(&H::ProcessLowpass2GlideInt16InPlace, {16384, 32768}, &H::ProcessLowpass2Int16InPlace,
                      [](int group) { return 16384 + 1024 * group; });
}

TEST(HspGlides, ATargetOfZeroFadesOutAndClears) {
    HspLowpass1GlideState lowpass{.k = 0.5f, .kTarget = 0, .y1 = 1};
    // The filter itself would hold a steady 1, so the output shows the fade alone, falling by a
    // quarter per sample.
    EXPECT_THAT(filtered(&H::ProcessLowpass1GlideInPlace, lowpass, Signal(4, 1)),
                ElementsAre(1, 0.75, 0.5, 0.25));
    EXPECT_TRUE(lowpass.k == 0 && lowpass.y1 == 0);

    HspLowpass2GlideStateInt16 integer{16384, 0, -101, -101};
    // The products are cut towards zero: -75.75 becomes -75, and -50.5 becomes -50.
    EXPECT_THAT(filtered(&H::ProcessLowpass2GlideInt16InPlace, integer, std::vector<int16_t>(4, -101)),
                ElementsAre(-101, -75, -50, -25));
    EXPECT_TRUE(integer.k == 0 && integer.u1 == 0 && integer.y1 == 0);
}

TEST(HspGlides, HighpassFadesInMovesEverySampleAndJumpsInSilence) {
    // At a gain of 0.5 the pole is 0, and the filter halves the difference of neighbouring samples.
    HspHighpass1GlideState state{.g = 0, .gTarget = 0.5f, .s = 99};
    const auto process = [&](const Signal& in) {
        return filtered(&H::ProcessHighpass1GlideInPlace, state, in);
    };
    // Starting from a gain of 0, the old 99 must have no effect. Neighbouring samples differ by 1,
    // which gives 0.5, and the fade multiplies it by 1/4, 1/2, 3/4 and 1.
    EXPECT_THAT(process(ramp(4)), ElementsAre(0.125, 0.25, 0.375, 0.5));

    state.gTarget = 1;  // gains 1/2, 5/8, 3/4, 7/8; the accumulator runs 4, 8, 2, 1, 3/4
    // Each output is the gain times the change of the accumulator, so 1/2 * (8 - 4) = 2 and 5/8 *
    // (2 - 8) = -3.75.
    EXPECT_THAT(process({8, 0, 0, 0}), ElementsAre(2, -3.75, -0.75, -0.21875));
    EXPECT_EQ(state.g, 1);

    state.gTarget = 0.9f;
    // In a silent block there is nothing to smooth, so the gain goes straight to its target and
    // the accumulator is cleared.
    EXPECT_THAT(process(Signal(4)), Each(0));
    EXPECT_TRUE(state.g == 0.9f && state.s == 0);
}

TEST(HspCoupledChannels, CrossfeedAddsTheDelayedOppositeChannelAcrossBlocks) {
    // With b0 alone set, a section is a plain gain, and the whole network can be worked out by
    // multiplication.
    const auto gain = [](float g) { return CHspIIR2State{.b0 = g}; };
    const Audio in = noiseAudio(2, 48);
    // The delays lie below, at and above the block size of 8, so the delayed signal has to cross
    // block borders.
    for (const uint32_t delay : {0, 5, 8, 12}) {
        HspCrossfeedState state{delay,
                                {gain(2), gain(-1), gain(2)},
                                {gain(2), gain(2), gain(2)},
                                {gain(0.5f), gain(0.25f)},
                                {gain(0.5f), gain(-0.5f)}};
        Audio out = in, scratch = in;
        for (size_t i = 0; i < 48; i += 8)
            kGeneric.CrossfeedStereo(&out[0][i], &out[1][i], scratch[0].data(), scratch[1].data(), 8, state);
        // The direct gains are 2 * -1 * 2 = -4 and 2 * 2 * 2 = 8. The crossfeed starts from the
        // opposite channel after its direct gain, hence 8 * 0.5 * -0.5 = -2 here and -4 * 0.5 *
        // 0.25 = -0.5 below.
        EXPECT_LT(maxDifference(out[0], mixed(scaled(in[0], -4), delayed(in[1], delay), -2)), 1e-6) << delay;
        EXPECT_LT(maxDifference(out[1], mixed(scaled(in[1], 8), delayed(in[0], delay), -0.5)), 1e-6) << delay;
    }
}

TEST(HspCoupledChannels, FixedPointNetworkEchoesBetweenTheChannels) {
    std::vector<int32_t> a{-1001, 0, 0, 0, 0, 0, 0}, b(7);
    HspFixedRecursiveState state;
    kGeneric.ProcessFixedPointRecursive(a.data(), b.data(), 7, {.c0 = 2048, .c1 = 4096, .length = 3}, state);
    // Each crossing takes three samples, halves the value and rounds down: -500.5 becomes -501 in
    // b[3], and -250.5 becomes -251 back in a[6].
    EXPECT_THAT(b, ElementsAre(0, 0, 0, -501, 0, 0, 0));
    EXPECT_THAT(a, ElementsAre(-1001, 0, 0, 0, 0, 0, -251));
}

}  // namespace
}  // namespace qvapo::test
