// The operations of CHspSystem that carry the effects. `ns_each` is the time per sample, tap,
// transform or design.

#include "DSP/Primitives/Hsp/HspSystem.h"
#include "Figures.h"
#include "Support/Signals.h"

namespace qvapo::test {
namespace {

// At 48 kHz this is 10 ms. It must stay within the 4096 samples of the long signals in Buffers.
constexpr uint32_t kFrames = 480;
constexpr uint32_t kTaps = 64;
constexpr double kFirAimNs = 0.12;
constexpr double kDesignAimNs = 150;

// The coefficients shrink with their number: 64 taps at amplitude 1/64 keep a sum over all taps to
// the order of one input sample.
struct Buffers {
    Signal in = noise(4096), otherIn = noise(4096, 1, 2), silence = Signal(4096);
    Signal out = noise(4096, 1, 3), otherOut = noise(4096, 1, 4);
    Signal coefs = noise(kTaps, 1.0 / kTaps);
};

// The buffers are made before the timed loop, so their allocation and noise cost nothing in the
// figure, and what one call writes is still there for the next. A call of 96 ns over 480 units is
// reported as 0.2 ns each.
template <typename Operation>
void measure(benchmark::State& state, size_t unitsPerCall, Operation operation) {
    Buffers buffers;
    measureEach(state, unitsPerCall, [&] { operation(buffers); });
}

void hspScale(benchmark::State& state) {
    measure(state, kFrames,
            [](Buffers& b) { g_pHspSystem->Scale(b.out.data(), b.in.data(), kFrames, 0.5f); });
    aimAtMost(state, kNsEach, kScaleAimNs);
}

// The factor -1 keeps every magnitude, so that any number of calls on the same buffer neither
// overflows nor fades into subnormal numbers.
void hspScaleInPlace(benchmark::State& state) {
    measure(state, kFrames, [](Buffers& b) { g_pHspSystem->ScaleInPlace(b.out.data(), kFrames, -1); });
    aimAtMost(state, kNsEach, kScaleAimNs);
}

void hspMixScaled(benchmark::State& state) {
    measure(state, kFrames,
            [](Buffers& b) { g_pHspSystem->MixScaled(b.out.data(), b.in.data(), kFrames, 0.5f); });
    aimAtMost(state, kNsEach, kScaleAimNs);
}

// One unit per call makes `ns_each` the time of a whole design. The buffers go unused.
void hspPeakingDesign(benchmark::State& state) {
    CHspIIR2State filter;
    measure(state, 1, [&](Buffers&) { filter.SetPeakingEq(4, 0.02f, 2); });
    aimAtMost(state, kNsEach, kDesignAimNs);
}

/// One block of noise, then noise (argument 0) or silence (argument 1) for ever.
template <typename Filter>
void measureAfterBurst(benchmark::State& state, Filter filter) {
    // Captured by reference below, so that the change made in the first call holds for all later
    // ones.
    bool first = true;
    measure(state, kFrames, [&, silent = state.range(0) != 0](Buffers& b) {
        // With argument 1 only the first call hears noise. The filter then runs on what is left in
        // its state, which is where slow subnormal numbers would show.
        filter(b, silent && !first ? b.silence.data() : b.in.data());
        first = false;
    });
}

// The filter lives outside the timed operation, so that its history carries over from block to
// block as in a stream.
void hspBiquad(benchmark::State& state) {
    CHspIIR2State filter;
    filter.SetPeakingEq(4, 0.02f, 2);
    measureAfterBurst(state, [&](Buffers& b, const float* in) {
        g_pHspSystem->ProcessIIR2(b.out.data(), in, kFrames, filter);
    });
    aimAtMost(state, kNsEach, kBiquadAimNs);
}

// A unit is one input sample, so the figure covers the work for both output bands. No aim is set.
void hspBandSplit(benchmark::State& state) {
    CHspBandSplitState<float, 4, 4> splitter{{kHalfBandSetP, kHalfBandSetQ}, 0.5f};
    measureAfterBurst(state, [&](Buffers& b, const float* in) {
        g_pHspSystem->BandSplit4x4(b.out.data(), b.otherOut.data(), in, kFrames, splitter);
    });
}

// PeakLimit works in place, so each call first copies fresh input. Without the copy it would limit
// its own output again. The time of the copy is part of the figure.
void hspLimiter(benchmark::State& state) {
    CHspLimiter1State limiter;
    limiter.SetParams(10, 50, 0.18f, 48000);
    measureAfterBurst(state, [&](Buffers& b, const float* in) {
        g_pHspSystem->CopySamplesFloat(b.out.data(), in, kFrames);
        g_pHspSystem->PeakLimit(b.out.data(), kFrames, limiter);
    });
}

// Each output sample takes every tap: 480 * 64 = 30720 units a call. At the aim of 0.12 ns that is
// about 3.7 microseconds.
void hspFir(benchmark::State& state) {
    measure(state, kFrames * kTaps, [](Buffers& b) {
        g_pHspSystem->FirFilter(b.out.data(), b.in.data(), b.coefs.data(), kTaps, kFrames);
    });
    aimAtMost(state, kNsEach, kFirAimNs);
}

/// A tap is one of each of the two filters.
void hspShufflerFir(benchmark::State& state) {
    // Both filters use the same coefficients. As a unit holds a tap of each, the aim shared with
    // hspFir allows no extra time for the second filter.
    measure(state, kFrames * kTaps, [](Buffers& b) {
        g_pHspSystem->ShufflerFirAccumulate(b.out.data(), b.otherOut.data(), b.in.data(), b.otherIn.data(),
                                            b.coefs.data(), b.coefs.data(), kTaps, kFrames);
    });
    aimAtMost(state, kNsEach, kFirAimNs);
}

/// A tap is one of each of the two channels.
void hspCrossCoupledFir(benchmark::State& state) {
    // Made once, so that no allocation is timed and the history passes from call to call. Each
    // work buffer has room for the history and a block: 64 + 480 = 544 samples.
    Audio history(2, Signal(kTaps)), work(2, Signal(kTaps + kFrames));
    measure(state, kFrames * kTaps, [&](Buffers& b) {
        g_pHspSystem->CrossCoupledRecursiveFir(b.in.data(), b.otherIn.data(), b.out.data(), b.otherOut.data(),
                                               history[0].data(), history[1].data(), kFrames, b.coefs.data(),
                                               kTaps, work[0].data(), work[1].data());
    });
}

// The pointer types are taken from the 1024-point methods, and the 2048-point ones fit them
// because their signatures are the same. `points` only picks the aim, so it has to match the
// methods passed.
void hspFftRoundTrip(benchmark::State& state, size_t points,
                     decltype(&CHspSystem::RealFftForward1024) forward,
                     decltype(&CHspSystem::RealFftInverse1024) inverse) {
    // Two units, as a call runs one forward and one inverse transform. The figure is their mean,
    // and each round trip works on the result of the one before.
    measure(state, 2, [=](Buffers& b) {
        (g_pHspSystem->*forward)(b.out.data(), b.otherOut.data());
        (g_pHspSystem->*inverse)(b.out.data(), b.otherOut.data());
    });
    aimAtMost(state, kNsEach, fftAimNs(points));
}

BENCHMARK(hspScale);
BENCHMARK(hspScaleInPlace);
BENCHMARK(hspMixScaled);
BENCHMARK(hspPeakingDesign);
// Runs twice, with argument 0 for lasting noise and 1 for silence after the burst.
BENCHMARK(hspBiquad)->ArgName("silent")->DenseRange(0, 1);
BENCHMARK(hspBandSplit)->ArgName("silent")->DenseRange(0, 1);
BENCHMARK(hspLimiter)->ArgName("silent")->DenseRange(0, 1);
BENCHMARK(hspFir);
BENCHMARK(hspShufflerFir);
BENCHMARK(hspCrossCoupledFir);
BENCHMARK_CAPTURE(hspFftRoundTrip, 1024, 1024, &CHspSystem::RealFftForward1024,
                  &CHspSystem::RealFftInverse1024);
BENCHMARK_CAPTURE(hspFftRoundTrip, 2048, 2048, &CHspSystem::RealFftForward2048,
                  &CHspSystem::RealFftInverse2048);

}  // namespace
}  // namespace qvapo::test
