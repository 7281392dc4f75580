/*
 * Runs noise through short-time Fourier analysis and straight back through synthesis, then
 * compares the samples and the last spectrum with values worked out by other means. A Framing
 * bundles the four functions that go with one hop size, so one helper can drive both kinds of
 * state. Analysis and synthesis carry state from hop to hop, so a run starts with a new pair and
 * feeds it the signal in order. The window tables are checked on their own against the cosine.
 */
#include "DSP/Primitives/Stft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Support/Meters.h"

namespace qvapo::test {
namespace {

template <class State>
struct Framing {
    // The hop is the frame size divided by this: a frame of 256 moves on by 128 samples with 2 and
    // by 64 with 4.
    size_t hopsPerFrame;
    void (*initAnalysis)(State&, float*, const stft_config&);
    void (*initSynthesis)(State&, float*, const stft_config&);
    void (*analyse)(State&, const band_table&, size_t);
    void (*synthesise)(State&, const band_table&, size_t);
};

constexpr Framing<stft_state> kHalfOverlap{2, stft_init, istft_init, stft_process, istft_process};
constexpr Framing<stft_frame_state> kQuarterHop{4, stft_frame_init, istft_frame_init, stft_analyze_frame,
                                                stft_synthesize_frame};

struct Case {
    size_t frameSize;
    const dsp_window* window;
};

const Case kCases[] = {{16, nullptr},
                       {256, nullptr},
                       {16, &kCosineWindow512},
                       {512, &kCosineWindow512},
                       {512, &kCosineWindow1024},
                       {2048, &kCosineWindow2048}};

/// Which array carries the samples.
enum class Carrier { Own, Real, Imaginary };

struct Result {
    Signal output;
    Signal lastRe;
    Signal lastIm;
};

template <class State>
Result analyseAndSynthesise(const Framing<State>& framing, Case c, Samples x,
                            Carrier carrier = Carrier::Own) {
    constexpr size_t kChannel = 3;
    const size_t hop = c.frameSize / framing.hopsPerFrame;
    // The history and the overlap hold what a frame has beyond its newest hop, 12 samples for a
    // frame of 16 at quarter hops. Both start silent.
    Signal past(c.frameSize - hop), overlap(past), own(hop), re(c.frameSize / 2), im(re), scratch(re);
    State analysis, synthesis;
    framing.initAnalysis(analysis, scratch.data(), {c.frameSize, c.window, past.data()});
    framing.initSynthesis(synthesis, scratch.data(),
                          {c.frameSize, c.window, c.window ? overlap.data() : nullptr});

    // With Real or Imaginary the samples share an array with one half of the spectrum, so analysis
    // and synthesis both have to work in place.
    float* samples = (carrier == Carrier::Own ? own : carrier == Carrier::Real ? re : im).data();
    band_table forward, back;
    forward.in[kChannel] = back.out[kChannel] = samples;
    forward.out[kChannel] = back.in[kChannel] = re.data();
    forward.outAux[kChannel] = back.inAux[kChannel] = im.data();

    Result result;
    // The signal length must be a multiple of the hop, or the last copy would read past its end.
    for (size_t at = 0; at < x.size(); at += hop) {
        std::copy_n(&x[at], hop, samples);
        framing.analyse(analysis, forward, kChannel);
        // Kept before the synthesis runs, since that writes its samples over the spectrum when the
        // two share an array.
        result.lastRe = re;
        result.lastIm = im;
        framing.synthesise(synthesis, back, kChannel);
        result.output.insert(result.output.end(), samples, samples + hop);
    }
    return result;
}

template <class State>
void expectReconstruction(const Framing<State>& framing, double windowedGain) {
    for (const Case& c : kCases) {
        const Signal x = noise(4 * c.frameSize);
        // Only a windowed round trip is late, by the part of the frame older than the newest hop:
        // 384 samples for a frame of 512 at quarter hops.
        const size_t delay = c.frameSize - c.frameSize / framing.hopsPerFrame;
        const Signal expected = c.window ? scaled(delayed(x, delay), windowedGain) : x;
        for (Carrier carrier : {Carrier::Own, Carrier::Real, Carrier::Imaginary})
            EXPECT_LT(maxDifference(analyseAndSynthesise(framing, c, x, carrier).output, expected), 2e-6)
                << c.frameSize << (c.window ? " windowed" : "") << ", carrier " << static_cast<int>(carrier);
    }
}

TEST(Stft, HalfOverlapReturnsItsInput) { expectReconstruction(kHalfOverlap, 1.0); }

// A sine window applied in both directions gives a squared sine. Four of those a quarter frame
// apart add up to 2, while two of them half a frame apart add up to 1.
TEST(Stft, QuarterHopsReturnTheirInputDoubledByTheWindow) { expectReconstruction(kQuarterHop, 2.0); }

TEST(Stft, SpectrumIsThatOfTheWindowedFrameWithItsNewerHalfFirst) {
    constexpr size_t kSize = 64;
    const Signal x = noise(3 * kSize);
    for (auto [window, exponent] : {std::pair<const dsp_window*, int>{nullptr, 0},
                                    {&kCosineWindow512, 1},
                                    {&kSquaredCosineWindow256, 2}}) {
        Signal frame = tail(x, kSize);
        // An exponent of 0 makes the factor 1 even at t = 0, where the sine is 0, so the same loop
        // serves the case without a window.
        for (size_t t = 0; t < kSize; ++t)
            frame[t] *= static_cast<float>(std::pow(std::sin(std::numbers::pi * t / kSize), exponent));
        std::ranges::rotate(frame, frame.begin() + kSize / 2);
        auto expected = dft(frame);
        // The spectrum has only kSize / 2 slots. Bin 0 of a real signal has no imaginary part, so
        // that place carries the real value of bin kSize / 2.
        expected[0].imag(expected[kSize / 2].real());

        for (const Result& result : {analyseAndSynthesise(kHalfOverlap, {kSize, window}, x),
                                     analyseAndSynthesise(kQuarterHop, {kSize, window}, x)})
            for (size_t k = 0; k < kSize / 2; ++k)
                ASSERT_LT(std::abs(std::complex<double>(result.lastRe[k], result.lastIm[k]) - expected[k]),
                          1e-5)
                    << "window exponent " << exponent << ", bin " << k;
    }
}

TEST(WindowTables, HoldTheRoundedCosinesAndOverlapToOne) {
    struct Table {
        const dsp_window& window;
        size_t length;
        int exponent;
    };
    for (auto [window, length, exponent] :
         {Table{kCosineWindow512, 512, 1}, Table{kCosineWindow1024, 1024, 1},
          Table{kCosineWindow2048, 2048, 1}, Table{kSquaredCosineWindow256, 256, 2},
          Table{kSquaredCosineWindow512, 512, 2}}) {
        ASSERT_EQ(window.length, length);
        const float* w = window.table;
        for (size_t i = 0; i < length / 2; ++i) {
            ASSERT_EQ(w[i], static_cast<float>(std::pow(std::cos(std::numbers::pi * i / length), exponent)))
                << i;
            // The integer division gives the power 2 for a cosine table and 1 for a squared one,
            // so both cases add a squared cosine to a squared sine.
            ASSERT_NEAR(std::pow(w[i], 2 / exponent) + std::pow(w[length / 2 - i], 2 / exponent), 1.0, 2e-7)
                << i;
        }
        // Two exact zeros end the half wave, so a table needs at least length / 2 + 2 entries.
        EXPECT_EQ(w[length / 2], 0.0f);
        EXPECT_EQ(w[length / 2 + 1], 0.0f);
    }
}

}  // namespace
}  // namespace qvapo::test
