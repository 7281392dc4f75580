/*
 * Works out how much of each bin to keep, from the distance between its calibrated phase and the
 * phases that the tracks predict at its frequency. micbeam_plus_update_target_mask() has to run
 * first, because the presence gain reads the mask it leaves in the scene. The presence gain and
 * the spatial gain then scale output 0 in place, one after the other. Distances count in half
 * turns, so 1 is the opposite phase.
 */
#include "DSP/LumoDSP/VoiceCapture/MicBeamPlusGains.h"

#include <algorithm>

#include "DSP/LumoDSP/VoiceCapture/MicBeamPlusPhase.h"
#include "DSP/Primitives/Fft.h"
#include "DSP/Primitives/VectorKernels.h"

namespace qvapo {
namespace {

constexpr float kOffTargetMask = 0.3f;
constexpr float kTargetAdvantage = 0.04f;  // where two lines cross, the bin is the target's
constexpr float kNoTrackDistance = 100;    // far beyond any phase

constexpr float kBurstOnset = 0.5f;
constexpr int32_t kBurstHops = 4;
constexpr int32_t kBurstHoldHops = 220;

constexpr float kPresenceScale = 0.2f;  // undoes the sum over five bins
constexpr float kLeastSpatialGain = 0.05f;
constexpr float kAliasingDeadZone = 0.25f;

/// How far a bin's phase may lie from the target's and still be inside the protection zone.
float protectedDistance(const MicBeamPlusState& state, float frequency) {
    // A fixed delay means more phase the higher the bin, so the zone widens with frequency. A
    // protection of 2 samples allows a distance of 0.54 at a frequency of 0.25, and 0.08 at the
    // very bottom.
    return std::max(frequency + 0.02f, 0.04f) * state.geometry.protection;
}

float distanceTo(const MicBeamPlusSource& track, float frequency, float phase) {
    return track.active ? phaseDistance(phase, track.phaseAt(frequency)) : kNoTrackDistance;
}

float calibratedPhase(const MicBeamPlusState& state, int32_t bin, float frequency) {
    return state.work.phases[bin] + state.scene.calibration.at(frequency);
}

// A gain that jumps by more than 0.5 from one hop to the next starts a burst. That hop only arms
// it; the next 4 overwrite the low bins of the mask with the gain, and the 220 after those ignore
// further jumps. previousGain is updated throughout, so a rise during the hold does not fire when
// the hold ends.
void followBurst(MicBeamPlusState& state, float gain) {
    MicBeamBurst& burst = state.burst;
    if (burst.hopsLeft > 0) {
        for (int32_t k = state.config.lowestBin; k < std::min(state.config.bin350Hz, state.config.bins); ++k)
            state.scene.targetMask[k] = gain;
        if (--burst.hopsLeft == 0)
            burst.holdHopsLeft = kBurstHoldHops;
    } else if (burst.holdHopsLeft > 0) {
        --burst.holdHopsLeft;
    } else if (gain - burst.previousGain > kBurstOnset) {
        burst.hopsLeft = kBurstHops;
    }
    burst.previousGain = gain;
}

/// sin(pi / 2 x distance), in steps of the frame's resolution: 0 on a null and 1 opposite to it.
class NullShape {
public:
    explicit NullShape(int32_t bins)
        : steps_(0.5f * static_cast<float>(bins)), stride_(static_cast<int32_t>(g_fftSin.size()) / bins) {}

    // With 512 bins a distance of 0.5 becomes step 128, which gives the sine of 45 degrees, 0.71.
    // Only the upper end is bounded, so the distance must not be negative.
    float operator()(float distance) const {
        const float bounded = distance < 1 ? distance : 1.0f;  // NaN too, which must not become an index
        return -g_fftSin[static_cast<size_t>(static_cast<int32_t>(bounded * steps_)) * stride_];
    }

private:
    float steps_;
    int32_t stride_;
};

float directionalGain(const MicBeamPlusState& state, int32_t bin, NullShape nullShape) {
    const auto& tracks = state.scene.tracks;
    const float frequency = state.config.frequencyOf(bin);
    const float phase = calibratedPhase(state, bin, frequency);
    const float offTarget = distanceTo(tracks[kTargetTrack], frequency, phase);

    float gain = kPresenceScale * state.beamGain;
    if (tracks[kTargetTrack].active)
        gain *= nullShape(1 - offTarget);
    // Near the target, the nulls of the other tracks are left out. Without a target the distance
    // is 100, beyond any protection zone, so they apply.
    if (offTarget <= protectedDistance(state, frequency))
        return gain;

    // From the aliasing bin up, a phase within 0.25 of another track counts as lying on it, which
    // widens the null.
    const float deadZone = bin >= state.geometry.aliasingBin ? kAliasingDeadZone : 0.0f;
    for (const MicBeamTrack index : {kAboveBeamTrack, kBelowBeamTrack}) {
        if (tracks[index].active)
            gain *= nullShape(std::max(0.0f, distanceTo(tracks[index], frequency, phase) - deadZone));
    }
    return gain;
}

}  // namespace

// Falls along half a cosine from 1 at a ratio of 0, through 0.525 at 0.39, to 0.05 at 0.78, where
// the angle reaches pi and the two pieces meet. The negated test also catches the NaN of 0 / 0,
// which arises if no bin lies in the middle band.
float micbeam_plus_mask_curve(float ratio) {
    if (!(ratio > 0))
        return 1;
    return ratio >= 0.78f ? 0.05f : 0.475f * std::cos(4.0276833f * ratio) + 0.525f;
}

void micbeam_plus_update_target_mask(MicBeamPlusState& state) {
    const MicBeamPlusConfig& config = state.config;
    const auto& tracks = state.scene.tracks;
    float midTarget = 0, midAbove = 0, midBelow = 0;  // the distances, summed over the middle band
    for (int32_t k = config.lowestBin; k < config.bins; ++k) {
        const float frequency = config.frequencyOf(k);
        const float phase = calibratedPhase(state, k, frequency);
        // Without a target, its cleared track stands for straight ahead.
        const float target = phaseDistance(phase, tracks[kTargetTrack].phaseAt(frequency));
        const float above = distanceTo(tracks[kAboveBeamTrack], frequency, phase) + kTargetAdvantage;
        const float below = distanceTo(tracks[kBelowBeamTrack], frequency, phase) + kTargetAdvantage;
        if (k >= config.bin1500Hz && k <= config.bin3500Hz) {
            midTarget += target;
            midAbove += above;
            midBelow += below;
        }

        float& mask = state.scene.targetMask[k];
        const bool offTarget = target > std::min({above, below, protectedDistance(state, frequency)});
        // The mark lasts one hop: it becomes 0 here, and the smoothing goes on from there.
        if (mask == kMicBeamInterfererMark)
            mask = 0;
        else
            moveTowards(mask, offTarget ? kOffTargetMask : 1.0f, config.maskSmoothing);
    }
    // Has to follow the loop, because a burst replaces the low bins just smoothed.
    followBurst(
        state, micbeam_plus_mask_curve(midTarget / midAbove) * micbeam_plus_mask_curve(midTarget / midBelow));
}

void micbeam_plus_apply_presence_gain(const MicBeamPlusState& state, const band_table& io) {
    const int32_t bins = state.config.bins;
    std::array<float, kMaxVoiceHop + 3> padded;
    // Indices -1 to bins + 1 are in use, hence the shift by one and the three extra entries.
    float* const p = padded.data() + 1;
    for (int32_t k = 0; k < bins; ++k)
        p[k] = state.scene.presence[k] * state.scene.targetMask[k];
    // Mirrored at the first bin and at the last.
    p[-1] = p[1];
    p[bins] = p[bins - 2];
    p[bins + 1] = p[bins - 3];

    for (int32_t k = 1; k < bins; ++k) {
        const float gain = p[k - 2] + p[k - 1] + p[k] + p[k + 1] + p[k + 2];
        io.out[0][k] *= gain;
        io.outAux[0][k] *= gain;
    }
}

void micbeam_plus_apply_spatial_gain(MicBeamPlusState& state, const band_table& io) {
    const MicBeamPlusConfig& config = state.config;
    const NullShape nullShape(config.bins);
    MicBeamBins& gains = state.scene.spatialGain;
    gains[0] = 0;
    for (int32_t k = 1; k < config.bins; ++k) {
        const float gain = k < config.lowestBin ? 0.0f : directionalGain(state, k, nullShape);
        // At a beam gain of 1 a bin right on the target gets 0.2, so the floor of 0.05 lies 12 dB
        // below it.
        moveTowards(gains[k], std::max(gain, kLeastSpatialGain), config.gainSmoothing);
    }
    vec_multiply_pairs(io.out[0], io.outAux[0], io.out[0], io.outAux[0], gains.data(), config.bins);
}

}  // namespace qvapo
