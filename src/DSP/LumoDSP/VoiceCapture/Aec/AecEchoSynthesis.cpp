/*
 * Turns each echo spectrum back into samples and joins the rising part of its newer half to the
 * falling part kept from the frame before. A call completes one hop and leaves the next hop's
 * fading part in the overlap, so the echo runs one hop late and frames must come in order.
 */
#include "DSP/LumoDSP/VoiceCapture/Aec/AecEchoSynthesis.h"

#include "DSP/Primitives/Fft.h"
#include "DSP/Primitives/Float4.h"

namespace qvapo {
namespace {

/// The newer half of the frame, in time order and at its true level.
void aec_interleave_scaled(float* out, AecSpectrum& spectrum, size_t fftSize) {
    float* const re = spectrum.re.data();
    float* const im = spectrum.im.data();
    dsp_rfft_inverse(re, im, re, im, nullptr, fftSize);
    dsp_interleave_complex_scaled(out, re, im, 2.0f / static_cast<float>(fftSize), fftSize / 2);
}

void aec_overlap_add_pairs(float* out, float* overlap, const float* in, const float* window, size_t hop) {
    forEachSample(hop, [=](auto at) {
        // The old overlap has to be read before the following store replaces it.
        at.store(out, at.load(in) * at.load(window) + at.load(overlap));
        at.store(overlap, at.load(in + hop) * at.load(window + hop));
    });
}

}  // namespace

void aec_frame_init(aec_frame& frame, size_t fftSize, const dsp_window& squaredCosine) {
    frame = {fftSize};
    const size_t hop = fftSize / 4;
    // A table as long as a whole frame is read at every second entry; one shorter than half a
    // frame would make the stride 0.
    const size_t stride = 2 * squaredCosine.length / fftSize;
    for (size_t j = 0; j < hop; ++j) {
        frame.window[j] = squaredCosine.table[(hop - j) * stride];
        frame.window[hop + j] = squaredCosine.table[j * stride];
    }
}

void aec_frame_process(aec_frame& frame, AecSpectrum& spectrum, float* echo, float* unwindowed) {
    aec_interleave_scaled(unwindowed, spectrum, frame.fftSize);
    aec_overlap_add_pairs(echo, frame.overlap.data(), unwindowed, frame.window.data(), frame.fftSize / 4);
}

void aec_frame_flush(aec_frame& frame, AecSpectrum& spectrum, float* echo, float* unwindowed) {
    aec_interleave_scaled(unwindowed, spectrum, frame.fftSize);
    // The new frame adds nothing to the echo, though its inverse still fills `unwindowed`.
    std::copy_n(frame.overlap.data(), frame.fftSize / 4, echo);
    frame.overlap.fill(0.0f);
}

}  // namespace qvapo
