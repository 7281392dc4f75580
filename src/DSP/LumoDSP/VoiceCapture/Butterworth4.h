#pragma once

#include <cstdint>

#include "DSP/Primitives/Biquad.h"

namespace qvapo {

/// A fourth-order Butterworth filter for one channel. A new design keeps the history.
class Butterworth4 {
public:
    void setPassThrough() { dsp_biquad2_set_passthrough(coefs_); }

    /// A corner of 0 passes everything.
    void setHighPass(float hz, uint32_t sampleRate) {
        dsp_design_butterworth4_highpass(coefs_, dsp_radians_per_sample(hz, sampleRate));
    }

    /// A corner at or above half the rate, which would be unstable, passes everything.
    void setLowPass(float hz, uint32_t sampleRate) {
        if (2.0 * hz >= sampleRate)
            setPassThrough();
        else
            dsp_design_butterworth4_lowpass(coefs_, dsp_radians_per_sample(hz, sampleRate));
    }

    void clearHistory() { state_ = {}; }

    void process(float* out, const float* in, size_t n) {
        dsp_biquad_cascade2_process(out, in, coefs_, state_, n);
    }

private:
    dsp_biquad2_coefs coefs_{};
    dsp_biquad2_state state_{};
};

}  // namespace qvapo
