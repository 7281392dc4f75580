#pragma once

#include <array>
#include <cstddef>

#include "DSP/LumoDSP/Spatial/GlidingBiquad.h"

namespace qvapo {

/// Suggests bass on speakers that cannot play it. It takes the lowest octave out of the front pair and adds
/// harmonics of it, from which the ear infers the missing note. For the processing thread.
///
/// From silence it makes a near-constant sound of about -90 dBFS: the filters' guard against denormals,
/// which the level control raises to its most in silence.
class VirtualBass {
public:
    static constexpr size_t kMaxBlockFrames = 128;

    /// Restarts the level control; the filters keep their histories.
    void init(float sampleRate);

    /// Sets the targets. `glide` is one over the samples in which to reach them; `level` runs from 0 to 1.
    void design(bool on, float frequencyHz, float level, float glide);
    void advance(size_t frames);
    void finishGlide();

    /// Whether the current coefficients change the sound.
    bool isAudible() const { return frontHighpass_.current != kPassThrough; }

    /// Sets the filters' histories to silence; the designs and the level control are kept.
    void clearHistory();

    /// One block, in place.
    void process(float* left, float* right, size_t n, bool gliding);

private:
    /// Evens out the level of the harmonics, which would otherwise grow much faster than that of the bass.
    struct LevelControl {
        float attack = 0;
        float release = 0;
        float envelope = 0.2f;
        float gain = 1;

        float step(float harmonic);
    };

    void makeHarmonics(float* samples, size_t n, bool gliding);

    float radiansPerHz_ = 0;
    float drive_ = 1;
    GlidingBiquad bassLowpass_;
    GlidingBiquad harmonicsHighpass_;
    GlidingBiquad frontHighpass_{.current = kPassThrough};
    dsp_ramp harmonicsGain_;

    dsp_biquad2_state bassStates_;
    dsp_biquad2_state harmonicsStates_;
    std::array<dsp_biquad_state, 2> frontStates_;
    LevelControl levelControl_;
};

}  // namespace qvapo
