/*
 * Holds the MMX, SSE and SSE2 forms against the generic ones. A table of operations runs on two
 * identical Bench instances, one through the variant and one through the generic form, and their
 * buffers are then compared. Separate tests cover the choice of form from the CPU flags, the
 * floating-point control registers, and the places where the fast forms give other results than
 * the generic ones. The selection test works on the globals g_cpuInfo and g_pHspSystem, while the
 * others call their constant instances directly.
 */
#include "DSP/Primitives/Hsp/HspVariants.h"

#include <xmmintrin.h>

#include <thread>

#include "DSP/Primitives/Hsp/CpuInfo.h"
#include "DSP/Primitives/Hsp/RateStates.h"
#include "HspTestSupport.h"

namespace qvapo::test {
namespace {

using H = CHspSystem;

constexpr CHspSystemMMX kMmx;
constexpr CHspSystemSSE kSse;
constexpr CHspSystemSSE2 kSse2;
// The order must match Operation::groups, because one index picks both the variant and its group
// size.
constexpr std::array<const H*, 3> kVariants{&kMmx, &kSse, &kSse2};

TEST(HspVariants, LoadingKeepsTheGenericFormsAndFlagsSelectTheOthers) {
    // This has to come before the loop, which replaces the form that was in place after loading.
    EXPECT_EQ(g_pHspSystem->GetAlignment(), 4u);
    // The empty flag set comes last, so the test ends with the generic form selected again.
    const std::tuple<CpuInfo, const std::type_info&, uint32_t> cases[] = {
        {{.hasMmx = true}, typeid(kMmx), 8},
        {{.hasMmx = true, .hasSse = true}, typeid(kSse), 16},
        {{.hasSse2 = true}, typeid(kSse2), 16},
        {{}, typeid(kGeneric), 4}};
    for (const auto& [info, type, alignment] : cases) {
        // Constructing CPelsaHSP makes the selection from g_cpuInfo, so the flags have to be in
        // place first. The temporary itself still reports the generic alignment of 4.
        g_cpuInfo = info;
        EXPECT_EQ(CPelsaHSP().GetAlignment(), 4u);
        // Applied to the dereferenced pointer, typeid gives the dynamic type of the selected
        // object.
        EXPECT_EQ(typeid(*g_pHspSystem), type);
        EXPECT_EQ(g_pHspSystem->GetAlignment(), alignment);
        EXPECT_EQ(g_pHspSystem->GetBlockGranularity(), 8u);
    }
}

TEST(HspVariants, PrepareFpuSetsTheControlRegistersOfItsThread) {
    // 0x1F80 masks all SSE exceptions. 0x9F80 adds flush-to-zero, and 0x9FC0 also treats denormal
    // inputs as zero. The MMX form must leave MXCSR alone, so its expected value still has the
    // inexact flag that was set beforehand.
    for (const auto& [hsp, mxcsr] : {std::pair<const H*, uint32_t>{&kMmx, 0x1F80 | _MM_EXCEPT_INEXACT},
                                     {&kSse, 0x9F80},
                                     {&kSse2, 0x9FC0}}) {
        // The control registers belong to a thread, so a short-lived one keeps the changed modes
        // away from the other tests.
        std::thread(
            [](const H* variant, uint32_t expected) {
                _mm_setcsr(0x1F80 | _MM_EXCEPT_INEXACT);  // a flag that loading MXCSR clears
                variant->PrepareFpu();
                uint16_t x87 = 0;
                asm volatile("fnstcw %0" : "=m"(x87));
                // The mask keeps the exception, precision and rounding fields of the x87 control
                // word. 0x23F means all exceptions masked, 53-bit precision and rounding to
                // nearest.
                EXPECT_EQ(x87 & 0xF3F, 0x23F);
                EXPECT_EQ(_mm_getcsr(), expected);
            },
            hsp, mxcsr)
            .join();
    }
}

/// Aligned buffers and states, the same in every instance.
struct alignas(16) Bench {
    static constexpr size_t kSize = 160;

    // The seeds are fixed, so two instances begin with equal contents, and any later difference
    // comes from the operation. Each buffer has a seed of its own, which keeps swapped operands
    // from going unnoticed.
    Bench() {
        std::ranges::copy(noise(kSize, 1e-3, 1), out);
        std::ranges::copy(noise(kSize, 1.2, 2), x);
        std::ranges::copy(noise(kSize, 1, 3), y);
        std::ranges::copy(noise(kSize, 0.05, 4), small);
        std::ranges::copy(integerNoise<int32_t>(kSize, 5), wordsIn);
        std::ranges::copy(integerNoise<int16_t>(kSize, 6), shortsIn);
        std::ranges::copy(integerNoise<uint8_t>(kSize, 7), bytes);
    }

    // work, words and shorts start at zero because the constructor does not fill them, and the
    // comparison reads words and shorts to their ends even where nothing was written.
    float out[kSize], x[kSize], y[kSize], small[kSize], work[kSize]{};
    int32_t wordsIn[kSize], words[kSize]{};
    int16_t shortsIn[kSize], shorts[kSize]{};
    uint8_t bytes[kSize];
    // The step is 0xC123 / 0x10000, about 0.754 of an input sample, so the interpolation phase
    // changes from output to output. The position starts at sample 1, which leaves one sample in
    // front of it.
    CHspRateState rate{0xC123, 0x10000};
    CHspRatioState ratio{0.77f, 0.2f};
    CHspIIR2State biquad{0.5f, -0.3f, 1, 2, 3};
    HspHighpass1State highpass{0.5f, 0.8f};
    HspLowpass1State lowpass{0.3f};
};

struct Operation {
    const char* name;
    // A plain function pointer is enough, since the lambdas in the table capture nothing and get
    // the form and the buffers as arguments.
    void (*run)(const H&, Bench&, uint32_t n);
    std::array<uint32_t, 3> groups;  ///< of MMX, SSE and SSE2
    // Applies to the float buffer out alone; the integer buffers must match exactly. Zero demands
    // equal floats as well, which suits operations whose arithmetic runs in the same order in all
    // forms.
    double tolerance = 0;
};

// A group of 1 means that the variant handles any count. With {1, 8, 16} and n = 30, MMX processes
// all 30 samples, SSE 24 and SSE2 16.
const Operation kOperations[] = {
    {"CopyInt32", [](const H& h, Bench& b, uint32_t n) { h.CopyInt32(b.words, b.wordsIn, n); }, {1, 1, 1}},
    {"CopyInt16", [](const H& h, Bench& b, uint32_t n) { h.CopyInt16(b.shorts, b.shortsIn, n); }, {1, 1, 1}},
    {"ConvertInt32ToFloat",
     [](const H& h, Bench& b, uint32_t n) { h.ConvertInt32ToFloat(b.out, b.wordsIn, n); },
     {1, 8, 16}},
    {"ConvertInt16ToFloat",
     [](const H& h, Bench& b, uint32_t n) { h.ConvertInt16ToFloat(b.out, b.shortsIn, n); },
     {1, 8, 16}},
    {"ConvertUInt8ToFloat",
     [](const H& h, Bench& b, uint32_t n) { h.ConvertUInt8ToFloat(b.out, b.bytes, n); },
     {1, 8, 16}},
    {"ConvertFloatToInt24",
     [](const H& h, Bench& b, uint32_t n) { h.ConvertFloatToInt24(b.bytes, b.x, n); },
     {1, 4, 4}},
    {"ConvertFloatToInt16",
     [](const H& h, Bench& b, uint32_t n) { h.ConvertFloatToInt16(b.shorts, b.x, n); },
     {1, 8, 16}},
    {"ConvertInt32ToInt16",
     [](const H& h, Bench& b, uint32_t n) { h.ConvertInt32ToInt16(b.shorts, b.wordsIn, n); },
     {8, 8, 16}},
    {"ConvertUInt8ToInt16",
     [](const H& h, Bench& b, uint32_t n) { h.ConvertUInt8ToInt16(b.shorts, b.bytes, n); },
     {8, 8, 16}},
    {"ConvertInt16In32ToFloat",
     [](const H& h, Bench& b, uint32_t n) { h.ConvertInt16In32ToFloat(b.out, b.wordsIn, n); },
     {1, 8, 16}},
    {"ConvertInt24In32ToFloat",
     [](const H& h, Bench& b, uint32_t n) { h.ConvertInt24In32ToFloat(b.out, b.wordsIn, n); },
     {1, 8, 16}},
    {"MixInt32ToFloat",
     [](const H& h, Bench& b, uint32_t n) { h.MixInt32ToFloat(b.out, b.wordsIn, n); },
     {1, 1, 8}},
    {"CopyWithDenormalGuard",
     [](const H& h, Bench& b, uint32_t n) { h.CopyWithDenormalGuard(b.out, b.x, n); },
     {1, 8, 8}},
    {"AddDenormalGuardInPlace",
     [](const H& h, Bench& b, uint32_t n) { h.AddDenormalGuardInPlace(b.out, n); },
     {1, 8, 8}},
    {"Scale", [](const H& h, Bench& b, uint32_t n) { h.Scale(b.out, b.x, n, 0.3f); }, {1, 8, 8}},
    {"ScaleInPlace", [](const H& h, Bench& b, uint32_t n) { h.ScaleInPlace(b.out, n, 0.3f); }, {1, 8, 8}},
    {"MultiplyInPlace",
     [](const H& h, Bench& b, uint32_t n) { h.MultiplyInPlace(b.out, b.x, n); },
     {1, 4, 4}},
    {"Multiply", [](const H& h, Bench& b, uint32_t n) { h.Multiply(b.out, b.x, b.y, n); }, {1, 4, 4}},
    {"SwapBuffers", [](const H& h, Bench& b, uint32_t n) { h.SwapBuffers(b.out, b.x, n); }, {1, 4, 4}},
    {"MixScaled", [](const H& h, Bench& b, uint32_t n) { h.MixScaled(b.out, b.x, n, 0.3f); }, {1, 8, 8}},
    {"Mix", [](const H& h, Bench& b, uint32_t n) { h.Mix(b.out, b.x, n); }, {1, 8, 8}},
    {"AddScaleInPlace",
     [](const H& h, Bench& b, uint32_t n) { h.AddScaleInPlace(b.out, b.x, n, 0.3f); },
     {1, 8, 8}},
    {"AddScaleInPlaceMinus3dB",
     [](const H& h, Bench& b, uint32_t n) { h.AddScaleInPlaceMinus3dB(b.out, b.x, n); },
     {1, 8, 8}},
    {"WeightedSum",
     [](const H& h, Bench& b, uint32_t n) { h.WeightedSum(b.out, b.x, b.y, n, 0.3f, 2); },
     {1, 8, 8}},
    {"SumScaled", [](const H& h, Bench& b, uint32_t n) { h.SumScaled(b.out, b.x, b.y, n, 0.3f); }, {1, 8, 8}},
    {"SumMinus3dB", [](const H& h, Bench& b, uint32_t n) { h.SumMinus3dB(b.out, b.x, b.y, n); }, {1, 8, 8}},
    {"ResampleLinearFloat",
     [](const H& h, Bench& b, uint32_t n) { h.ResampleLinearFloat(b.out, b.x, n, b.rate); },
     {1, 1, 1}},
    {"ResampleCubicFloat",
     [](const H& h, Bench& b, uint32_t n) { h.ResampleCubicFloat(b.out, b.x, n, b.rate); },
     {1, 1, 4}},
    {"ResampleCubicInt16",
     [](const H& h, Bench& b, uint32_t n) { h.ResampleCubicInt16(b.shorts, b.shortsIn, n, b.rate); },
     {1, 1, 1}},
    {"ProcessIIR2",
     [](const H& h, Bench& b, uint32_t n) { h.ProcessIIR2(b.out, b.x, n, b.biquad); },
     {1, 1, 1}},
    {"ProcessHighpass1",
     [](const H& h, Bench& b, uint32_t n) { h.ProcessHighpass1(b.out, b.x, n, b.highpass); },
     {1, 1, 1}},
    {"ProcessLowpass1",
     [](const H& h, Bench& b, uint32_t n) { h.ProcessLowpass1(b.out, b.x, n, b.lowpass); },
     {1, 1, 1}},
    {"ScaleRamp",
     [](const H& h, Bench& b, uint32_t n) { h.ScaleRamp(b.out, b.x, n, 0.3f, 0.01f); },
     {1, 8, 8},
     1e-4},
    {"ScaleRampInPlace",
     [](const H& h, Bench& b, uint32_t n) { h.ScaleRampInPlace(b.out, n, 0.3f, 0.01f); },
     {1, 8, 8},
     1e-4},
    {"MixScaledRamp",
     [](const H& h, Bench& b, uint32_t n) { h.MixScaledRamp(b.out, b.x, n, 0.3f, 0.01f); },
     {1, 8, 8},
     1e-4},
    {"ResampleFloatRatio",
     [](const H& h, Bench& b, uint32_t n) { h.ResampleFloatRatio(b.out, b.x, n, b.ratio); },
     {1, 1, 4},
     1e-4},
    {"FirFilter",
     [](const H& h, Bench& b, uint32_t n) { h.FirFilter(b.out, b.x, b.y, 12, n); },
     {1, 1, 1},
     1e-4},
    {"ShufflerFirAccumulate",
     [](const H& h, Bench& b, uint32_t n) {
         // The second half of each buffer starts at 64, clear of the longest block of 48 plus the
         // filter length of 12.
         h.ShufflerFirAccumulate(b.out, b.out + 64, b.x, b.y, b.x + 64, b.y + 64, 12, n);
     },
     {1, 1, 1},
     1e-4},
    {"CrossCoupledRecursiveFir",
     [](const H& h, Bench& b, uint32_t n) {
         // out is cut into regions at 0, 64, 128 and 144. The last two have 16 floats each, enough
         // for the length of 12.
         h.CrossCoupledRecursiveFir(b.x, b.y, b.out, b.out + 64, b.out + 128, b.out + 144, n, b.small, 12,
                                    b.work, b.work + 64);
     },
     {1, 1, 1},
     1e-4},
    {"ComputeCoherence",
     [](const H& h, Bench& b, uint32_t n) {
         h.ComputeCoherence(b.out, b.out + 32, b.out + 64, b.out + 96, b.out + 128, b.x, b.y, 0.5f, n);
     },
     {1, 1, 1},
     1e-4},
    {"ApplySpectralMask",
     [](const H& h, Bench& b, uint32_t n) { h.ApplySpectralMask(b.out, b.x, b.y, 5, 0.3f, 2, 3, 4, n); },
     {1, 1, 1},
     1e-4},
    {"ComputeSmoothedDecorrelation",
     [](const H& h, Bench& b, uint32_t n) {
         h.ComputeSmoothedDecorrelation(b.out, b.work, b.work + 32, b.work + 64, b.work + 96, b.x, b.y,
                                        b.x + 64, b.y + 64, 0.5f, 0.1f, n);
     },
     {1, 1, 1},
     1e-4},
};

TEST(HspVariants, GiveTheGenericResultOnWholeGroupsAndLeaveTheRest) {
    for (const Operation& operation : kOperations) {
        for (size_t v = 0; v < kVariants.size(); ++v) {
            // 0 must change nothing, 6 is less than a group of 8 or 16, 30 leaves a remainder for
            // groups of 4, 8 and 16, and 48 is a multiple of them all.
            for (const uint32_t n : {0, 6, 30, 48}) {
                SCOPED_TRACE(testing::Message() << operation.name << ", variant " << v << ", n " << n);
                Bench actual, expected;
                operation.run(*kVariants[v], actual, n);
                // The generic form runs on the whole groups alone, so the rest of expected keeps
                // its initial contents. Comparing the full buffers then also shows that the
                // variant did not write past its last group: at n = 30 and a group of 16, samples
                // 16 to 29 must be untouched.
                operation.run(kGeneric, expected, n - n % operation.groups[v]);
                EXPECT_LE(maxDifference(actual.out, expected.out), operation.tolerance);
                EXPECT_TRUE(std::ranges::equal(actual.words, expected.words) &&
                            std::ranges::equal(actual.shorts, expected.shorts) &&
                            std::ranges::equal(actual.bytes, expected.bytes));
                // The resampling position must advance by the processed count too. For
                // ResampleCubicFloat in SSE2, n = 30 moves it by 28 steps.
                EXPECT_EQ(actual.rate.position, expected.rate.position);
            }
        }
    }
}

TEST(HspVariants, SixteenBitMixesUseSignedSaturatingGainsAndLoseABit) {
    for (const H* hsp : kVariants) {
        const int16_t in[8] = {3, -1, 16384};
        std::vector<int32_t> acc(8);
        hsp->MixInt16ScaledToInt32(acc.data(), in, 8, 16384);
        // The expected values are the upper 16 bits of the product, doubled, so the lowest bit is
        // lost: 3 * 16384 gives 0 instead of 1, and -1 * 16384 gives -1, doubled to -2.
        EXPECT_THAT(acc, ElementsAre(0, -2, 8192, 0, 0, 0, 0, 0));
        hsp->MixInt16ScaledToInt32(acc.data(), in, 8, 32768);
        // As a signed 16-bit number the gain 32768 is -32768, so the sample is subtracted instead
        // of added.
        EXPECT_EQ(acc[2], 8192 - 16384);

        acc.assign(17, 0);
        hsp->MixInt16ScaledRampToInt32(acc.data(), std::vector<int16_t>(17, -32768).data(), 17, 20000, 1000);
        // These are samples 11 to 16. The gain is 31000 and 32000 for the first two, then would
        // reach 33000 and is held at 32767, which yields -32768. The 17th sample lies outside the
        // last whole group and stays 0.
        EXPECT_THAT(std::span(acc).last(6), ElementsAre(-31000, -32000, -32768, -32768, -32768, 0));
    }
}

TEST(HspVariants, SseFormsDepartFromTheGenericOnesWhereTheyMeanTo) {
    constexpr float e = 1e-8f;
    Signal buf(9);
    kSse.AddDenormalGuardInPlaceAlt(buf.data(), 9);
    // The guard signs follow a pattern of eight samples, and the ninth sample is not reached.
    EXPECT_THAT(buf, ElementsAre(-e, e, -e, -e, -e, e, e, e, 0));

    // NaN times zero would be NaN, so zeros show that the source has no part in the result at a
    // gain of 0.
    kSse.AddScaleInPlace(buf.data(), Signal(9, NAN).data(), 9, 0);
    EXPECT_THAT(buf, Each(0));

    const Signal in = ramp(8);
    kSse.FirFilter(buf.data(), in.data(), Signal(6, 1).data(), 6, 1);
    // Only the middle four of the six taps count here; all six would give 21.
    EXPECT_EQ(buf[0], 2 + 3 + 4 + 5);

    HspLowpass1State lowpass{.k = 1, .y1 = 99};
    HspHighpass1State highpass{.a = 1, .g = 1, .s = 99};
    kSse.ProcessLowpass1(buf.data(), in.data(), 8, lowpass);
    kSse.ProcessHighpass1InPlace(buf.data(), 8, highpass);
    EXPECT_EQ(slice(buf, 0, 8), in);
    // Fully open filters copy the input and leave their history alone, so the 99 set above must
    // still be there.
    EXPECT_TRUE(lowpass.y1 == 99 && highpass.s == 99);
}

TEST(HspVariants, SseFftGivesTheConjugateSpectrumAndInverts) {
    for (const auto& [size, forward, inverse] :
         {std::tuple{1024u, &H::RealFftForward1024, &H::RealFftInverse1024},
          {2048u, &H::RealFftForward2048, &H::RealFftInverse2048}}) {
        const Signal in = noise(2 * size);
        Signal buf = in, expected = in, scratch = in;
        (kGeneric.*forward)(expected.data(), scratch.data());
        // The values from size / 2 + 1 on are the imaginary parts, 511 of them for a size of 1024.
        // Negating them turns the generic spectrum into its conjugate.
        kGeneric.ScaleInPlace(&expected[size / 2 + 1], size / 2 - 1, -1);
        (static_cast<const H&>(kSse).*forward)(buf.data(), scratch.data());
        EXPECT_EQ(slice(buf, 0, size), slice(expected, 0, size));
        (static_cast<const H&>(kSse).*inverse)(buf.data(), scratch.data());
        // The inverse runs on the spectrum just checked and must restore the input without further
        // scaling.
        EXPECT_LT(maxDifference(slice(buf, 0, size), slice(in, 0, size)), 1e-6);
    }
}

}  // namespace
}  // namespace qvapo::test
