// The shared kernels on blocks that stay in the cache. `ns_each` is the time for one sample (and section),
// or for one transform.

#include "DSP/Primitives/Biquad.h"
#include "DSP/Primitives/Fft.h"
#include "DSP/Primitives/Stft.h"
#include "DSP/Primitives/VectorKernels.h"
#include "Figures.h"
#include "Support/Signals.h"

namespace qvapo::test {
namespace {

// Each figure below that counts samples of such a block must pass the same count to measureEach as
// to the kernel.
constexpr size_t kBlock = 480;

void KernelScaleInPlace(benchmark::State& state) {
    Signal x = noise(kBlock);
    // Source and destination are one buffer, which the factor -1 leaves at the same magnitude
    // however often it runs.
    measureEach(state, kBlock, [&] { dsp_buffer_scale(x.data(), x.data(), -1.0f, kBlock); });
    aimAtMost(state, kNsEach, kScaleAimNs);
}
BENCHMARK(KernelScaleInPlace);

void KernelMixWeighted(benchmark::State& state) {
    // The number of inputs to mix, 2 or 8 as registered below.
    const auto count = static_cast<size_t>(state.range(0));
    const Audio in = noiseAudio(count, kBlock);
    const Signal gains = noise(count);
    std::vector<const float*> inputs;
    for (const Signal& channel : in)
        inputs.push_back(channel.data());
    Signal out(kBlock);
    // Each sample of each input is a unit, so the aim does not depend on the number of inputs.
    // Eight inputs make 3840 units, or 768 ns a call at 0.2 ns.
    measureEach(state, count * kBlock,
                [&] { dsp_mix_weighted(out.data(), inputs.data(), gains.data(), count, kBlock); });
    aimAtMost(state, kNsEach, kScaleAimNs);
}
BENCHMARK(KernelMixWeighted)->Arg(2)->Arg(8);

/// Starts from a burst, so that with silent input it measures the decayed filter.
void KernelBiquad(benchmark::State& state, double amplitude) {
    dsp_biquad_coefs coefs;
    dsp_design_highpass_biquad(coefs, 0.1, 0.7);
    // This one past output is the burst. It lies outside the timed kernel, so the filter rings on
    // from call to call.
    dsp_biquad_state history{.y1 = 1.0f};
    const Signal in = noise(kBlock, amplitude);
    Signal out(kBlock);
    measureEach(state, kBlock, [&] { dsp_biquad_process(out.data(), in.data(), coefs, history, kBlock); });
    aimAtMost(state, kNsEach, kBiquadAimNs);
}
BENCHMARK_CAPTURE(KernelBiquad, noise, 1.0);
BENCHMARK_CAPTURE(KernelBiquad, silence, 0.0);

void KernelBiquadCascade(benchmark::State& state) {
    dsp_biquad2_coefs coefs;
    dsp_design_butterworth4_lowpass(coefs, 0.1);
    dsp_biquad2_state history;
    const Signal in = noise(kBlock);
    Signal out(kBlock);
    // Two sections work on each sample, hence 960 units for 480 samples. This lets the cascade
    // share the aim of the single biquad, which is set for one section.
    measureEach(state, 2 * kBlock,
                [&] { dsp_biquad_cascade2_process(out.data(), in.data(), coefs, history, kBlock); });
    aimAtMost(state, kNsEach, kBiquadAimNs);
}
BENCHMARK(KernelBiquadCascade);

/// Includes splitting the block into even and odd samples, as the transform consumes its input.
void KernelRealFft(benchmark::State& state, decltype(dsp_rfft_forward) transform) {
    const auto n = static_cast<size_t>(state.range(0));
    const Signal x = noise(n);
    // n real samples fill n/2 complex values, for example 512 for 1024.
    Signal re(n / 2), im(n / 2);
    measureEach(state, 1, [&] {
        // Refills both halves from x, as the transform overwrites them. Otherwise each call would
        // work on the previous result, and its values could grow or shrink without end.
        dsp_deinterleave_complex(re.data(), im.data(), x.data(), n);
        transform(re.data(), im.data(), re.data(), im.data(), nullptr, n);
    });
    aimAtMost(state, kNsEach, fftAimNs(n));
}
BENCHMARK_CAPTURE(KernelRealFft, forward, dsp_rfft_forward)->Arg(1024)->Arg(2048);
BENCHMARK_CAPTURE(KernelRealFft, inverse, dsp_rfft_inverse)->Arg(1024)->Arg(2048);

// Each call takes in one hop of 512 samples and gives one back, against a window of 1024, so
// successive frames overlap by half. The figure is per sample of the hop and includes both
// directions.
void KernelStftRoundTrip(benchmark::State& state) {
    constexpr size_t kHop = 512;
    const Signal in = noise(kHop);
    // Analysis and synthesis each get a buffer of their own, one hop long, for what they keep
    // between calls. Sharing one would mix past input with unfinished output.
    Signal past(kHop), overlap(kHop), re(kHop), im(kHop), out(kHop);
    stft_state analysis, synthesis;
    stft_init(analysis, nullptr, {2 * kHop, &kCosineWindow1024, past.data()});
    istft_init(synthesis, nullptr, {2 * kHop, &kCosineWindow1024, overlap.data()});
    measureEach(state, kHop, [&] {
        stft_process(analysis, in.data(), re.data(), im.data());
        istft_process(synthesis, re.data(), im.data(), out.data());
    });
}
BENCHMARK(KernelStftRoundTrip);

// A unit here is one complex bin. The six arrays of 512 floats take 12 KiB together. No aim is
// set.
void KernelComplexMultiplyAccumulate(benchmark::State& state) {
    constexpr size_t kBins = 512;
    Audio x = noiseAudio(6, kBins);
    measureEach(state, kBins, [&] {
        vec_complex_multiply_accumulate(x[0].data(), x[1].data(), x[2].data(), x[3].data(), x[4].data(),
                                        x[5].data(), kBins);
    });
}
BENCHMARK(KernelComplexMultiplyAccumulate);

}  // namespace
}  // namespace qvapo::test
