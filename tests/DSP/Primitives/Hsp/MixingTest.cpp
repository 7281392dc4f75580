/*
 * Tests the generic operations that scale, mix and limit sample blocks. The float operations run
 * from a table that pairs each call with a scalar rule for one sample, and the results must agree
 * bit for bit over many counts, with separate and shared buffers. The integer operations have
 * hand-worked cases, because they differ in how they round, wrap or saturate. The limiter test
 * carries one state through a series of signals, so its steps depend on their order.
 */
#include "HspTestSupport.h"

namespace qvapo::test {
namespace {

constexpr float kGain = 0.37f;
constexpr float kStep = 0.0013f;
constexpr float kMinus3dB = 0.70710677f;

struct Buffers {
    float* out;
    const float* a;
    const float* b;
    uint32_t n;
};

// The values at one sample index. ramp is the gain that has been reached there, and rules without
// a ramp ignore it.
struct Operands {
    float out, a, b, ramp;
};

struct FloatForm {
    const char* name;
    void (*run)(Buffers);
    float (*rule)(Operands);
};

// clang-format off
const FloatForm kFloatForms[] = {
    {"Scale", [](Buffers p) { kGeneric.Scale(p.out, p.a, p.n, kGain); },
     [](Operands x) { return x.a * kGain; }},
    {"ScaleInPlace", [](Buffers p) { kGeneric.ScaleInPlace(p.out, p.n, kGain); },
     [](Operands x) { return x.out * kGain; }},
    {"ScaleRamp", [](Buffers p) { kGeneric.ScaleRamp(p.out, p.a, p.n, kGain, kStep); },
     [](Operands x) { return x.a * x.ramp; }},
    {"ScaleRampInPlace", [](Buffers p) { kGeneric.ScaleRampInPlace(p.out, p.n, kGain, kStep); },
     [](Operands x) { return x.out * x.ramp; }},
    {"MultiplyInPlace", [](Buffers p) { kGeneric.MultiplyInPlace(p.out, p.a, p.n); },
     [](Operands x) { return x.out * x.a; }},
    {"Multiply", [](Buffers p) { kGeneric.Multiply(p.out, p.a, p.b, p.n); },
     [](Operands x) { return x.a * x.b; }},
    {"MixScaled", [](Buffers p) { kGeneric.MixScaled(p.out, p.a, p.n, kGain); },
     [](Operands x) { return x.out + kGain * x.a; }},
    {"Mix", [](Buffers p) { kGeneric.Mix(p.out, p.a, p.n); },
     [](Operands x) { return x.out + x.a; }},
    {"MixScaledRamp", [](Buffers p) { kGeneric.MixScaledRamp(p.out, p.a, p.n, kGain, kStep); },
     [](Operands x) { return x.out + x.ramp * x.a; }},
    {"MixScaledRamp at rest", [](Buffers p) { kGeneric.MixScaledRamp(p.out, p.a, p.n, kGain, 0); },
     [](Operands x) { return x.out + kGain * x.a; }},
    {"AddScaleInPlace", [](Buffers p) { kGeneric.AddScaleInPlace(p.out, p.a, p.n, kGain); },
     [](Operands x) { return (x.out + x.a) * kGain; }},
    {"AddScaleInPlaceMinus3dB", [](Buffers p) { kGeneric.AddScaleInPlaceMinus3dB(p.out, p.a, p.n); },
     [](Operands x) { return (x.out + x.a) * kMinus3dB; }},
    {"WeightedSum", [](Buffers p) { kGeneric.WeightedSum(p.out, p.a, p.b, p.n, kGain, -2); },
     [](Operands x) { return x.a * kGain + x.b * -2; }},
    {"SumScaled", [](Buffers p) { kGeneric.SumScaled(p.out, p.a, p.b, p.n, kGain); },
     [](Operands x) { return (x.a + x.b) * kGain; }},
    {"SumMinus3dB", [](Buffers p) { kGeneric.SumMinus3dB(p.out, p.a, p.b, p.n); },
     [](Operands x) { return (x.a + x.b) * kMinus3dB; }},
};
// clang-format on

TEST(HspMixing, FloatFormsEqualTheScalarRuleAtAnyCountAndAlignment) {
    // The operands start at offsets 1, 2 and 3, so none is aligned to 16 bytes with its
    // neighbours. 72 samples leave room behind the longest access, b[69].
    const Signal a = noise(72, 1, 2), b = noise(72, 1, 3);
    for (const FloatForm& form : kFloatForms) {
        for (const bool inPlace : {false, true}) {
            for (uint32_t n = 0; n <= 67; ++n) {
                Signal out = noise(72), expected = out;
                // In place, the source is the output itself. The expected values are computed
                // before the call, while that memory still holds the original samples.
                const float* first = inPlace ? &out[1] : &a[2];
                float ramp = kGain;
                // The ramp is built by repeated addition. kGain + i * kStep would round
                // differently, and the comparison is exact.
                for (size_t i = 0; i < n; ++i, ramp += kStep)
                    expected[1 + i] = form.rule({out[1 + i], first[i], b[3 + i], ramp});
                form.run({&out[1], first, &b[3], n});
                // Comparing whole buffers also catches writes in front of out[1] or behind the
                // last sample.
                ASSERT_EQ(out, expected) << form.name << ", n " << n << ", in place " << inPlace;
            }
        }
    }
}

TEST(HspMixing, AMutedSourceIsNotRead) {
    Signal out(8, 1);
    // A product with NaN would leave NaN in the output, and negative zero must count as muted too.
    for (const float gain : {0.0f, -0.0f})
        kGeneric.MixScaled(out.data(), Signal(8, NAN).data(), 8, gain);
    EXPECT_THAT(out, Each(1));
}

TEST(HspMixing, TwoOutputFormsWriteBoth) {
    Signal a{1, 2, 3, 4, 5}, b(5);
    // With a count of 4 the fifth samples stay where they are, so b becomes 1, 2, 3, 4, 0.
    kGeneric.SwapBuffers(a.data(), b.data(), 4);
    EXPECT_THAT(a, ElementsAre(0, 0, 0, 0, 5));
    // b is both source and second output, so a sample must be read before it is overwritten.
    kGeneric.ScaleToTwoOutputs(a.data(), b.data(), b.data(), 5, 2);
    EXPECT_THAT(a, ElementsAre(2, 4, 6, 8, 0));
    EXPECT_EQ(a, b);
}

TEST(HspMixing, Int16FormsWrapSaturateAndRoundEachInItsOwnWay) {
    using Shorts = std::vector<int16_t>;
    Shorts buf{32767, -1};
    kGeneric.ScaleInt16InPlace(buf.data(), 2, 65535);
    // 32767 * 65535 / 32768 is 65533, which wraps to -3. The other product, just above -2, is
    // rounded down to -2.
    EXPECT_THAT(buf, ElementsAre(-3, -2));

    buf = {30000, -30000, 5};
    kGeneric.MixInt16ScaledSaturate(buf.data(), buf.data(), 3, 32768);
    // The gain 32768 is unity, so each sample is doubled: 60000 is held at 32767, and 5 becomes
    // 10.
    EXPECT_THAT(buf, ElementsAre(32767, -32768, 10));

    buf = {-1, -3, 32767};
    kGeneric.AverageInt16InPlace(buf.data(), Shorts{0, 0, 32767}.data(), 3);
    // Halves are cut towards zero, -0.5 to 0 and -1.5 to -1, and the sum of two full-scale samples
    // must not overflow.
    EXPECT_THAT(buf, ElementsAre(0, -1, 32767));

    std::vector<int32_t> acc{0, INT32_MAX};
    kGeneric.MixInt16ScaledToInt32(acc.data(), Shorts{-1, 0}.data(), 2, 1);
    kGeneric.MixInt16ToInt32(acc.data(), Shorts{0, 1}.data(), 2);
    // The tiny product -1/32768 is rounded down to -1, and the accumulator wraps from INT32_MAX to
    // INT32_MIN.
    EXPECT_THAT(acc, ElementsAre(-1, INT32_MIN));

    acc = {0, 0};
    kGeneric.MixInt16ScaledRampToInt32(acc.data(), Shorts{16384, 16384}.data(), 2, 65535, 1);
    // The second gain is 65536, so the ramp must carry on past 16 bits: 16384 * 65536 / 32768 =
    // 32768.
    EXPECT_THAT(acc, ElementsAre(32767, 32768));
}

TEST(HspMixing, IntegerSourcesReachFloatAtFullScale32768) {
    const int16_t half[] = {16384, -16384};
    const int32_t acc[] = {32768, 65536};
    Signal out(2);
    kGeneric.MixInt16ToFloat(out.data(), half, 2);
    kGeneric.MixInt16ScaledToFloat(out.data(), half, 2, 0.5f);
    kGeneric.MixInt16ScaledRampToFloat(out.data(), half, 2, 4, 4);
    kGeneric.MixInt32ToFloat(out.data(), acc, 2);
    // The terms stand in call order. The ramp starts at 4 and has reached 8 at the second sample,
    // hence 2 and -4.
    EXPECT_THAT(out, ElementsAre(0.5 + 0.25 + 2 + 1, -0.5 - 0.25 - 4 + 2));
}

TEST(HspLimiter, SettlesAboveItsThresholdAndComesToRestInSilence) {
    CHspLimiter1State limiter;
    limiter.SetParams(10, 50, 0.17782794f, 48000);
    // The limiter is captured by reference, so its envelope carries over from one signal to the
    // next.
    const auto limit = [&](const Signal& in) { return filtered(&CHspSystem::PeakLimit, limiter, in); };

    const Signal quiet = noise(4800, 0.15);
    // Peaks of 0.15 lie below the threshold of about 0.178, and the samples must pass unchanged.
    EXPECT_EQ(limit(quiet), quiet);
    EXPECT_NEAR(limit(Signal(48000, 1)).back(), 0.1897, 0.0002);
    EXPECT_NEAR(peak(tail(limit(sine(100, 48000, 48000)), 4800)), 0.2217, 0.002);
    limit(Signal(15 * 48000));
    // After 15 seconds of zeros the envelope must be exactly zero, not a lingering tiny value.
    EXPECT_EQ(limiter.envelope, 0);
}

}  // namespace
}  // namespace qvapo::test
