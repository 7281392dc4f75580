/*
 * Checks the 16-bit FIR filter of the generic, MMX and SSE2 forms against sums worked out by hand
 * or in double precision. Each test builds a Fir, which prepares the state from coefficients, gain
 * and delay and puts the input behind a run of zeros, then runs a mono or stereo operation through
 * a member pointer. The state is public, so a test can set up the second output between
 * construction and run.
 */
#include "DSP/Primitives/Hsp/FirInt16.h"

#include "DSP/Primitives/Hsp/HspVariants.h"
#include "HspTestSupport.h"

namespace qvapo::test {
namespace {

using H = CHspSystem;
using Shorts = std::vector<int16_t>;
using Sums = std::vector<int32_t>;

constexpr CHspSystemMMX kMmx;
constexpr CHspSystemSSE2 kSse2;

struct Form {
    const H& hsp;
    uint32_t group;
    uint32_t lead;  ///< samples read in front of the delayed block
};
const Form kForms[] = {{kGeneric, 1, 28}, {kMmx, 4, 32}, {kSse2, 8, 40}};

/// A prepared filter. Its input has exactly the history that the form may read, all of it zeros.
class Fir {
public:
    // The zeros in front of the input number the delay rounded down to a whole group, plus lead.
    // For SSE2 at a delay of 13 that is 8 + 40 = 48.
    Fir(const Form& form, Shorts coefs, const Shorts& in, uint32_t delay = 0, int32_t gain = 32768)
        : hsp_(form.hsp), n_(in.size()), input_(delay - delay % form.group + form.lead + in.size()) {
        coefs.resize(FirInt16State::kTaps);
        hsp_.SetFirInt16(state, coefs.data(), gain, delay);
        std::ranges::copy(in, input_.end() - n_);
    }

    Sums run(decltype(&H::FirInt16Mono) mono, int32_t start = 0) const {
        // The mono operation adds to its output, so a nonzero start must survive beneath the
        // result.
        Sums out(n_, start);
        (hsp_.*mono)(out.data(), &input_[input_.size() - n_], n_, state);
        return out;
    }

    std::pair<Sums, Sums> run(decltype(&H::FirInt16Stereo) stereo) const {
        Sums a(n_), b(n_);
        (hsp_.*stereo)(a.data(), b.data(), &input_[input_.size() - n_], n_, state);
        return {a, b};
    }

    FirInt16State state;

private:
    const H& hsp_;
    uint32_t n_;
    Shorts input_;
};

TEST(HspFirInt16, AnImpulseArrivesFourSamplesAfterTheDelay) {
    for (const Form& form : kForms) {
        for (uint32_t delay = 0; delay < 16; ++delay) {
            Shorts in(48);
            in[3] = 32767;
            Sums expected(48, 5);
            // Coefficient 16384 at gain 32768 is unity, so the full 32767 arrives, at index 22 of
            // 48 at the latest.
            expected[3 + delay + 4] += 32767;
            EXPECT_EQ(Fir(form, {16384}, in, delay).run(&H::FirInt16Mono, 5), expected)
                << "group " << form.group << ", delay " << delay;
        }
    }
}

TEST(HspFirInt16, FormsShareTheSumAndDifferInRoundingAndGroups) {
    // The shift of 4 keeps coefficients within 2048. After the gain of 0.75 the sum is at most 25
    // * 1536 * 32768, about 1.26e9, which fits in 32 bits.
    const Shorts coefs = integerNoise<int16_t>(25, 1, 4), in = integerNoise<int16_t>(70, 2);
    for (const Form& form : kForms) {
        for (uint32_t delay = 0; delay < 9; ++delay) {
            Sums expected(70);
            // Samples past the last whole group stay zero: two of the 70 for MMX, six for SSE2.
            for (size_t i = 0; i < 70 - 70 % form.group; ++i) {
                double sum = 0;
                for (size_t k = 0; k < 25 && delay + 4 + k <= i; ++k)
                    sum += std::trunc(coefs[k] * 0.75) * in[i - delay - 4 - k];
                // A quotient of -1.5 becomes -1 in the generic form and -2 in the others.
                expected[i] = form.group == 1 ? std::trunc(sum / 16384) : std::floor(sum / 16384);
            }
            EXPECT_EQ(Fir(form, coefs, in, delay, 24576).run(&H::FirInt16Mono), expected)
                << "group " << form.group << ", delay " << delay;
        }
        EXPECT_THAT(Fir(form, coefs, in, 0, 0).run(&H::FirInt16Mono, 5), Each(5));
    }
}

TEST(HspFirInt16, FadesAndSecondOutputScaleTheFilteredSignal) {
    for (const Form& form : kForms) {
        SCOPED_TRACE(form.group);
        Fir fir(form, {16384}, Shorts(8, 8000));
        fir.state.secondGain = 16384;
        fir.state.swapOutputs = true;
        // Falling from 32767, every gain is just short of a round figure; MMX counts in fours.
        const int32_t loss = form.group == 4 ? 4 : 1;
        const Sums fadeIn{0, 0, 0, 0, 4000, 5000, 6000, 7000};
        const Sums fadeOut{0, 0, 0, 0, 4000 - loss, 3000 - loss, 2000 - loss, 1000 - loss};
        // The outputs are swapped, so the half-gain signal is expected in the first buffer.
        const auto withHalf = [](Sums first) {
            Sums half = first;
            for (int32_t& x : half)
                x /= 2;
            return std::pair(half, first);
        };
        EXPECT_EQ(fir.run(&H::FirInt16MonoFadeIn), fadeIn);
        EXPECT_EQ(fir.run(&H::FirInt16MonoFadeOut), fadeOut);
        EXPECT_EQ(fir.run(&H::FirInt16Stereo), withHalf({0, 0, 0, 0, 8000, 8000, 8000, 8000}));
        EXPECT_EQ(fir.run(&H::FirInt16StereoFadeIn), withHalf(fadeIn));
        EXPECT_EQ(fir.run(&H::FirInt16StereoFadeOut), withHalf(fadeOut));
    }
}

TEST(HspFirInt16, AnOverloadedFadeSaturatesInMmxAndWrapsInSse2) {
    // The sum is 49152 * 32768, and the last gain 7/8.
    const auto last = [](const Form& form) {
        return Fir(form, {-32768, -16384}, Shorts(8, -32768)).run(&H::FirInt16MonoFadeIn).back();
    };
    // Held at 32767, the value gives 4 * 14335 = 57340 instead of the true 86016.
    EXPECT_EQ(last(kForms[1]), 4 * (32767 * 7 / 16));
    // 49152 wraps to -16384 in 16 bits, so the result is -28672, with the wrong sign.
    EXPECT_EQ(last(kForms[2]), (49152 - 65536) * 7 / 4);
}

}  // namespace
}  // namespace qvapo::test
