/*
 * Checks the scalar building blocks of the DSP code: channel layouts, masked copies, elementwise
 * arithmetic, bounded copies, ramps, mixes, delay lines, band routing and level conversion.
 * Expected values come from a naive loop or are written out by hand. Lengths up to `kOddLength`
 * and buffers shared between input and output are used widely, because vectorised loops tend to go
 * wrong in their tails and when a target overlaps a source.
 */
#include "DSP/Primitives/Kernels.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <utility>

#include "DSP/Primitives/ChannelLayout.h"
#include "Support/Meters.h"

namespace qvapo::test {
namespace {

using testing::Each;
using testing::ElementsAre;

constexpr size_t kOddLength = 23;  // reaches both the wide loop of a kernel and its tail

TEST(ChannelLayout, PacksToItsDescriptorAndRefusesUnknownIds) {
    constexpr uint32_t kDescriptors[] = {0x22200603, 0x22200603, 0x2430160B, 0x33300E07, 0x34401E0F,
                                         0x46406633, 0x4650763B, 0x56506E37, 0x56607E3F, 0x6760EF37,
                                         0x6770FF3F, 0x7871EEF7, 0x7881FEFF, 0x11100201, 0x22200603,
                                         0x13100804, 0x12100402, 0xBBBFFFFF, 0x47408F07, 0x58619ECF};
    for (uint32_t id = 0; id < std::size(kDescriptors); ++id) {
        // The ids are consecutive from 0, so the position in the table is the id. The dereference
        // needs an entry for each of them; the first id past the table and a negative one must
        // give null instead.
        const dsp_channel_layout& layout = *dsp_get_channel_layout(id);
        EXPECT_EQ(layout.descriptor(), kDescriptors[id]) << id;
        EXPECT_TRUE(layout.waveMask == 0 || std::popcount(layout.waveMask) == std::popcount(layout.slotMask))
            << id;
    }
    EXPECT_EQ(dsp_get_channel_layout(20), nullptr);
    EXPECT_EQ(dsp_get_channel_layout(-1), nullptr);
}

TEST(Kernels, MaskedCopyAndClearTouchOnlyChosenChannelsThatExist) {
    Audio source(5, Signal{1, 1}), target(5, Signal{2, 2});
    const float* from[] = {source[0].data(), source[1].data(), nullptr, source[3].data(), source[4].data()};
    float* to[] = {target[0].data(), target[1].data(), target[2].data(), nullptr, target[4].data()};

    // Only channel 0 passes every condition: bit 1 is not in the mask, channel 2 has no source,
    // channel 3 has no target, and channel 4 lies beyond the count of 4 although its bit is set.
    // With one sample per channel, the second sample of channel 0 keeps its 2.
    dsp_copy_masked_channels(to, from, 0b11101, 4, 1);
    EXPECT_EQ(target, (Audio{{1, 2}, {2, 2}, {2, 2}, {2, 2}, {2, 2}}));
    // Clearing needs only a target, so channel 1 is cleared, while 3 is null and 4 is again out of
    // range.
    dsp_clear_masked_channels(to, 0b11010, 4, 2);
    EXPECT_EQ(target, (Audio{{1, 2}, {0, 0}, {2, 2}, {2, 2}, {2, 2}}));
}

TEST(Kernels, ElementwiseKernelsFollowTheirFormulasInPlace) {
    struct Case {
        const char* name;
        void (*kernel)(float* a, float* b, size_t n);
        float (*a)(float a, float b);
        // Kernels that leave the second buffer alone use this default, which demands that it stays
        // unchanged.
        float (*b)(float a, float b) = [](float, float same) { return same; };
    };
    // Each kernel writes over at least one of its inputs. "halved" passes its outputs crosswise,
    // so the sum lands in `b` and the difference in `a`; a kernel that stored one result before
    // reading both samples would fail here. "block delay" hands out the block held in `b` and
    // keeps the incoming one there for the next call.
    const Case cases[] = {
        {"scale", [](auto a, auto, auto n) { dsp_buffer_scale(a, a, 0.3f, n); },
         [](auto a, auto) { return a * 0.3f; }},
        {"difference", [](auto a, auto b, auto n) { dsp_difference_scaled(a, a, b, n, 0.3f); },
         [](auto a, auto b) { return (a - b) * 0.3f; }},
        {"multiply-add", [](auto a, auto b, auto n) { dsp_multiply_add_scalar(a, a, b, 0.3f, n); },
         [](auto a, auto b) { return a + b * 0.3f; }},
        {"accumulate", [](auto a, auto b, auto n) { dsp_accumulate_times_count(a, b, n, 7); },
         [](auto a, auto b) { return a + b * 7; }},
        {"sum and difference", [](auto a, auto b, auto n) { dsp_sum_difference(a, b, a, b, n); },
         [](auto a, auto b) { return a + b; }, [](auto a, auto b) { return a - b; }},
        {"halved", [](auto a, auto b, auto n) { dsp_sum_difference_half(b, a, a, b, n); },
         [](auto a, auto b) { return (a - b) / 2; }, [](auto a, auto b) { return (a + b) / 2; }},
        {"block delay", [](auto a, auto b, auto n) { dsp_block_delay_swap(a, a, b, n); },
         [](auto, auto b) { return b; }, [](auto a, auto) { return a; }},
    };
    // One sample more than the longest run, so that the comparison of whole buffers also catches a
    // write past n. Length 0 must change nothing.
    const Audio before = noiseAudio(2, kOddLength + 1);
    for (const Case& c : cases) {
        for (size_t n = 0; n <= kOddLength; ++n) {
            Audio actual = before, expected = before;
            c.kernel(actual[0].data(), actual[1].data(), n);
            for (size_t i = 0; i < n; ++i) {
                expected[0][i] = c.a(before[0][i], before[1][i]);
                expected[1][i] = c.b(before[0][i], before[1][i]);
            }
            // Equality is exact: the wide loop and the tail must round just like the plain
            // formula.
            ASSERT_EQ(actual, expected) << c.name << ", n = " << n;
        }
    }
}

TEST(Kernels, CopiesSamplesWithinTheBoundBitForBitAndTakesTheRestAsTheBoundOrZero) {
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    const std::pair<float, float> kCases[] = {
        {0.25f, 0.25f},
        {-0.0f, -0.0f},
        {std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::denorm_min()},
        {-1e-40f, -1e-40f},
        {1000.0f, 1000.0f},
        {-1000.0f, -1000.0f},
        {std::nextafter(1000.0f, 0.0f), std::nextafter(1000.0f, 0.0f)},
        {std::nextafter(1000.0f, kInfinity), 1000.0f},
        {-std::nextafter(1000.0f, kInfinity), -1000.0f},
        {std::numeric_limits<float>::max(), 1000.0f},
        {-std::numeric_limits<float>::max(), -1000.0f},
        {1e30f, 1000.0f},
        {-1e20f, -1000.0f},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f},
        {-std::numeric_limits<float>::quiet_NaN(), 0.0f},
        {std::numeric_limits<float>::signaling_NaN(), 0.0f},
        {std::bit_cast<float>(0x7F800001u), 0.0f},  // the NaN nearest infinity
        {kInfinity, 0.0f},
        {-kInfinity, 0.0f},
    };
    // Compares bit patterns, since == would take -0.0f for 0.0f and could never match a NaN.
    const auto bits = [](const Signal& x) {
        std::vector<uint32_t> words;
        for (const float sample : x)
            words.push_back(std::bit_cast<uint32_t>(sample));
        return words;
    };
    // Each case at every place of a block, in the wide loop and in the tail.
    for (const auto& [value, expected] : kCases) {
        EXPECT_EQ(std::bit_cast<uint32_t>(dsp_bounded_sample(value)), std::bit_cast<uint32_t>(expected))
            << value;
        for (size_t at = 0; at < kOddLength; ++at) {
            // The neighbours are within the bound, so they must come through untouched whatever
            // stands at `at`.
            Signal input = noise(kOddLength, 0.5, 3), target(kOddLength, 9.0f);
            input[at] = value;
            Signal wanted = input;
            wanted[at] = expected;
            dsp_copy_bounded(target.data(), input.data(), kOddLength);
            ASSERT_EQ(bits(target), bits(wanted)) << value << " at " << at;
            dsp_copy_bounded(input.data(), input.data(), kOddLength);
            ASSERT_EQ(bits(input), bits(wanted)) << value << " at " << at << ", in place";
        }
    }
    // Towards the start of the same buffer, as the engine's input moves when it is processed in place:
    // by less than a group of four, so that a group overlaps its own target, and by more.
    for (const size_t offset : {1, 2, 3, 7}) {
        Signal buffer = noise(2 * kOddLength, 0.5, 4);
        buffer[kOddLength] = kInfinity;
        // Taken before the move, which overwrites part of its own source. The infinity at index 23
        // lies inside the moved range for every offset; with offset 3 it arrives at index 20 as
        // zero. The copy has to read each sample before its slot is written.
        Signal wanted(buffer.begin() + offset, buffer.begin() + offset + kOddLength);
        wanted[kOddLength - offset] = 0.0f;
        dsp_copy_bounded(buffer.data(), buffer.data() + offset, kOddLength);
        EXPECT_EQ(Signal(buffer.begin(), buffer.begin() + kOddLength), wanted) << offset;
    }
}

TEST(Kernels, RampStartsAtItsGainAndArrivesAfterTheBlock) {
    dsp_ramp gain;
    dsp_ramp_set_target(gain, 1.0f, 4);
    Signal x(4, 1.0f);
    // The step is (1 - 0) / 4 = 0.25. The first sample gets the starting gain and the last one
    // 0.75; the target itself is the returned gain, from which the next block would go on.
    EXPECT_EQ(dsp_scale_or_ramp(x.data(), x.data(), gain.current, gain.step, 4), 1.0f);
    EXPECT_THAT(x, ElementsAre(0, 0.25f, 0.5f, 0.75f));

    // A ramp of no samples jumps to its target at once, with no step left over and no division by
    // zero.
    dsp_ramp_set_target(gain, 3.0f, 0);
    EXPECT_EQ(gain.current, 3.0f);
    EXPECT_EQ(gain.step, 0.0f);
}

TEST(Kernels, MixesOfEverySizeMatchTheSumEvenOnTopOfAnInput) {
    const Signal gains = noise(kMaxRampedMixInputs, 1.0, 7);
    const Signal steps = noise(kMaxRampedMixInputs, 0.01, 8);
    for (size_t count = 0; count <= kMaxRampedMixInputs; ++count) {
        for (bool ramped : {false, true}) {
            // Made anew for each run because the mix overwrites one of its inputs.
            Audio in = noiseAudio(kMaxRampedMixInputs, kOddLength);
            Signal expected(kOddLength);
            std::vector<const float*> inputs;
            for (size_t k = 0; k < count; ++k) {
                inputs.push_back(in[k].data());
                // Sample i of input k is weighted with gain + step * i, so the first sample sees
                // the plain gain.
                for (size_t i = 0; i < kOddLength; ++i)
                    expected[i] += in[k][i] * (gains[k] + (ramped ? steps[k] * i : 0));
            }
            // The output is the middle one of the inputs in use, so a kernel that mixes in several
            // passes must not read it again after writing it. With no inputs it is merely a filled
            // buffer that has to become zero.
            Signal& out = in[count / 2];
            if (ramped)
                dsp_mix_ramped(out.data(), inputs.data(), gains.data(), steps.data(), count, kOddLength);
            else
                dsp_mix_weighted(out.data(), inputs.data(), gains.data(), count, kOddLength);
            // Only a tolerance is possible here, as the order in which floats are added changes
            // the rounding.
            EXPECT_LT(maxDifference(out, expected), 1e-5) << count << (ramped ? " ramped" : "");
        }
    }
}

TEST(Kernels, SparseMixesNeverReadSilencedInputsAndStopWhenFull) {
    const Signal one(2, 1.0f), poison(2, NAN);
    const float* inputs[] = {poison.data(), nullptr, one.data(), one.data()};
    const float gains[] = {0, 5, 2, 0};
    const float steps[] = {0, 5, 0, 1};
    Signal out(2, 9.0f);

    // The first input has gain 0 but holds NaN, and 0 * NaN would be NaN, so it must be skipped
    // rather than multiplied. The null input is skipped despite its gain of 5, which leaves 2 * 1.
    dsp_mix_weighted_sparse(out.data(), inputs, gains, 4, 2);
    EXPECT_THAT(out, Each(2));
    // An input is silent only if both its gain and its step are 0. The last one starts at 0 and
    // rises by 1, giving 2 + 0 and 2 + 1.
    dsp_mix_ramped_sparse(out.data(), inputs, gains, steps, 4, 2);
    EXPECT_THAT(out, ElementsAre(2, 3));
    // Neither of the first two inputs can be used; the output must still be written, not left at
    // its old values.
    dsp_mix_weighted_sparse(out.data(), inputs, gains, 2, 2);
    EXPECT_THAT(out, Each(0));

    const std::vector many(14, one.data());
    const Signal ones(14, 1.0f);
    // Of 14 usable inputs the weighted mix takes 9 and the ramped one 12; the rest are dropped.
    // With gain and step both 1, the ramped samples are 12 * 1 and 12 * 2.
    dsp_mix_weighted_sparse(out.data(), many.data(), ones.data(), many.size(), 2);
    EXPECT_THAT(out, Each(9));
    dsp_mix_ramped_sparse(out.data(), many.data(), ones.data(), ones.data(), many.size(), 2);
    EXPECT_THAT(out, ElementsAre(12, 24));
}

TEST(Kernels, TakesOverAndReportsChangedParameters) {
    Signal params{1, 2, 3, NAN, 1, 2, 7, 4};
    // The first half holds the values in use, the second half the new ones. Bit i reports
    // parameter i, here 2 and 3. NaN equals nothing, so a slot that starts as NaN is reported on
    // the first call, and the second call finds no difference.
    EXPECT_EQ(dsp_update_changed_params(params.data(), 4), 0b1100u);
    EXPECT_THAT(params, ElementsAre(1, 2, 7, 4, 1, 2, 7, 4));
    EXPECT_EQ(dsp_update_changed_params(params.data(), 4), 0u);
}

TEST(Kernels, DelayLineDelaysByItsLengthForAnyBlockSize) {
    for (size_t length : {0, 1, 3, 10}) {
        for (size_t block = 1; block <= kOddLength; ++block) {
            Signal store(length), x = ramp(kOddLength);
            dsp_delay_line line;
            dsp_delay_line_init(line, store.data(), length);
            // Works in place and cuts the last block short. Blocks may be longer than the delay,
            // and the state must carry over from call to call: the first `length` outputs are the
            // zeros of the store.
            for (size_t at = 0; at < x.size(); at += block)
                dsp_delay_line_process(&x[at], &x[at], line, std::min(block, x.size() - at));
            ASSERT_EQ(x, delayed(ramp(kOddLength), length)) << length << " in blocks of " << block;
            // The cursor wraps within the store: 23 samples through a length of 3 leave it at 2.
            // Without a store it must not move.
            ASSERT_EQ(line.cursor, store.data() + (length ? kOddLength % length : 0));
        }
    }
}

TEST(Kernels, RoutesEachUpperBandThroughItsOwnLineFromTheSameGain) {
    struct Case {
        float gain, step;
        Signal direct, late;
    };
    for (const Case& c : {Case{1, 0, {1, 2, 3}, {0, 1, 2}}, Case{2, 0, {2, 4, 6}, {0, 2, 4}},
                          Case{1, 1, {1, 4, 9}, {0, 2, 6}}}) {
        Signal in = ramp(3), store(1);
        Audio out(4, Signal(3, -1.0f));
        band_table io;
        // The first index is the band and the second the channel. Band 1 of channel 1 has a source
        // but no target, so it must be passed over.
        io.inBand[0][0] = io.inBand[2][1] = io.inBand[1][1] = io.inBand[0][2] = in.data();
        io.outBand[0][0] = out[0].data();
        io.outBand[2][1] = out[1].data();
        io.outBand[1][0] = out[2].data();  // has no source
        io.outBand[0][2] = out[3].data();  // beyond the channel count
        std::array<dsp_delay_line, 2 * kUpperBands> lines;
        // Lines are laid out channel by channel, `kUpperBands` to each, so this one delays band 2
        // of channel 1 by one sample. The others stay as constructed and pass their signal
        // straight on.
        dsp_delay_line_init(lines[kUpperBands + 2], store.data(), store.size());

        // The gain applies after the delay: delayed samples 0, 1, 2 times gains 1, 2, 3 give 0, 2,
        // 6, whereas the other order would give 0, 1, 4. Both bands start from the same gain.
        dsp_route_channels_gain_delay(io, c.gain, c.step, lines.data(), 2, 3);
        EXPECT_EQ(out, (Audio{c.direct, c.late, {-1, -1, -1}, {-1, -1, -1}}));
        // Without lines the same band comes out undelayed.
        dsp_route_channel_gain_delay(io, 1, c.gain, c.step, nullptr, 3);
        EXPECT_EQ(out[1], c.direct);
    }
}

TEST(Kernels, ConvertsAndMeasuresLevels) {
    EXPECT_NEAR(dsp_linear_to_db(0.5f), -6.0206, 1e-4);
    EXPECT_NEAR(dsp_power_to_db(0.5f), -3.0103, 1e-4);
    EXPECT_EQ(dsp_db_to_linear(-20.0), 0.1f);
    // Matches 1 - exp(-2.2 / 480), where 480 is 10 ms in samples. A time of 0 gives 1, an
    // immediate step.
    EXPECT_NEAR(dsp_rise_time_to_coef(10, 48000), 0.0045728, 1e-7);
    EXPECT_EQ(dsp_rise_time_to_coef(0, 48000), 1.0f);

    // Runs from -11 to 11, so the sums are twice those of 1 to 11.
    const Signal x = ramp(kOddLength, -11.0f);
    EXPECT_EQ(dsp_sum_of_squares(x.data(), x.size()), 2 * 506);
    EXPECT_EQ(dsp_sum_of_abs(x.data(), x.size()), 2 * 66);
    EXPECT_EQ(dsp_sum_of_squares(nullptr, 0), 0);
}

}  // namespace
}  // namespace qvapo::test
