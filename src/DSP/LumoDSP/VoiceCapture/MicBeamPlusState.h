#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "DSP/LumoDSP/VoiceCapture/VoiceFraming.h"

// The records of the direction-finding beam former.
//
// Phases are in half-turns, and frequencies are fractions of the Nyquist frequency. In these units a source
// whose sound reaches microphone 1 some samples after microphone 0 has a cross-spectrum whose phase is a
// line over frequency, with that delay as its slope.

namespace qvapo {

enum micbeam_plus_param : uint32_t {
    MICBEAM_PLUS_ENABLE,
    MICBEAM_PLUS_SPACING,           ///< between the microphones, 0.01 to 0.25 m
    MICBEAM_PLUS_BEAM_WIDTH,        ///< 20 to 180 degrees
    MICBEAM_PLUS_PROTECTION_ANGLE,  ///< the zone around the target that gets no null, 20 to 60 degrees
    MICBEAM_PLUS_GAIN,              ///< -20 to 6 dB
    MICBEAM_PLUS_CHANNELS,          ///< 1 or 2
    MICBEAM_PLUS_PARAM_COUNT
};

inline constexpr std::array<float, MICBEAM_PLUS_PARAM_COUNT> kMicBeamPlusDefaults{0, 0.05f, 30, 30, 3, 2};
inline constexpr uint32_t kMicBeamPlusHighestRate = 48000;

/// The three sources that are followed: one in the beam, and one on either side of it.
enum MicBeamTrack : uint32_t { kTargetTrack, kAboveBeamTrack, kBelowBeamTrack, kNoTrack };
inline constexpr std::array kMicBeamTracks{kTargetTrack, kAboveBeamTrack, kBelowBeamTrack};

/// The squared phase error below which a candidate lies on a line.
inline constexpr float kMicBeamFitThreshold = 0.022f;

using MicBeamBins = std::array<float, kMaxVoiceHop>;

struct MicBeamPlusSource {
    float slope = 0;      ///< the delay in samples
    float intercept = 0;  ///< the phase offset that all frequencies share
    float weight = 0;     ///< the confidence in the track, 0 to 1
    float level = 0;
    bool active = false;
    bool seen = false;    ///< has had an intercept of its own, which outlasts clear()
    int32_t matches = 0;  ///< candidates of this hop; after pruning, those that fit no other track

    float phaseAt(float frequency) const { return slope * frequency + intercept; }

    void clear() {
        slope = weight = level = 0;
        active = false;
    }
};

/// A run of neighbouring bins in which the microphones are coherent, taken as one measurement.
struct MicBeamCandidate {
    float frequency = 0;
    float phase = 0;
    std::array<float, kMicBeamTracks.size()> errors{};  ///< squared, against each track
    uint32_t tracks = 0;                                ///< a bit for each track that it fits

    bool fits(MicBeamTrack track) const { return (tracks >> track & 1) != 0; }
    bool fitsOnly(MicBeamTrack track) const { return tracks == 1u << track; }
};

/// What lasts for one hop.
struct MicBeamPlusWork {
    MicBeamBins phases{};
    std::array<MicBeamCandidate, 64> slots{};
    uint32_t count = 0;
    MicBeamTrack winner = kNoTrack;  ///< the track that most candidates fit

    std::span<MicBeamCandidate> candidates() { return {slots.data(), count}; }
    std::span<const MicBeamCandidate> candidates() const { return {slots.data(), count}; }
    bool isFull() const { return count == slots.size(); }
};

/// What follows from the rate and the frame size. Each smoothing factor is the share of the way to its
/// target that a value goes in one hop.
struct MicBeamPlusConfig {
    float sampleRate = 0;
    int32_t bins = 0;
    int32_t lowestBin = 0;  ///< 80 Hz
    int32_t bin350Hz = 0;
    int32_t bin1500Hz = 0;
    int32_t bin3500Hz = 0;
    float lowBandLimit = 0;  ///< 1600 Hz
    int32_t minRun = 0;
    int32_t maxRun = 0;
    uint32_t baseCandidates = 0;

    float spectrumSmoothing = 0;
    float presenceRise = 0;
    float presenceFall = 0;
    float maskSmoothing = 0;
    float gainSmoothing = 0;
    float fitErrorSmoothing = 0;
    float levelSmoothing = 0;
    float calibrationStep = 0;
    float decay = 0;        ///< of the tracks' weights and of the calibration
    float trackMemory = 0;  ///< the share of its slope that a track of full weight keeps
    float fitWeightFloor = 0;
    float creep = 0;  ///< the step of the coherence threshold, and of the weight of a target off the beam

    float frequencyOf(int32_t bin) const { return static_cast<float>(bin) / static_cast<float>(bins); }
};

/// What follows from the spacing and the angles. Directions are given as their delays, in samples.
struct MicBeamPlusGeometry {
    static constexpr int32_t kMaxSearchRadius = 40;  ///< for the widest spacing at the highest rate

    float largestDelay = 0;    ///< along the axis, with a margin
    int32_t searchRadius = 0;  ///< the same, rounded up
    float beamEdge = 0;
    float beyondBeamEdge = 0;  ///< 10 degrees further out
    float handOverLimit = 0;   ///< 20 degrees
    float mergeLimit = 0;      ///< 10 degrees
    float protection = 0;
    int32_t aliasingBin = 0;
};

/// A learnt phase offset for each 1/64 of the spectrum, which takes up the mismatch of the microphones.
struct MicBeamCalibration {
    std::array<float, 64> offsets{};

    float& at(float frequency) { return offsets[bandOf(frequency)]; }
    float at(float frequency) const { return offsets[bandOf(frequency)]; }

private:
    // Samples that are not numbers must not become an index.
    static size_t bandOf(float frequency) {
        return frequency > 0 && frequency < 1 ? static_cast<int32_t>(64 * frequency) : 0;
    }
};

/// At low frequencies the phase hardly tells directions apart. So when the target sets in, as the middle
/// band shows, the mask of the lowest bins follows that band for a few hops.
struct MicBeamBurst {
    float previousGain = 1;
    int32_t hopsLeft = 0;
    int32_t holdHopsLeft = 0;  ///< until the next burst may start
};

/// What has been learnt about the sound field; micbeam_plus_reset() forgets it.
struct MicBeamPlusScene {
    MicBeamBins power0{}, power1{}, crossRe{}, crossIm{};  ///< smoothed
    MicBeamBins presence{};                                ///< 1 where the bins are coherent, else 0.3
    MicBeamBins targetMask{};                              ///< 1 towards the target, else 0.3 or 0
    MicBeamBins spatialGain{};
    MicBeamCalibration calibration;

    std::array<MicBeamPlusSource, kMicBeamTracks.size()> tracks{};
    MicBeamTrack currentSource = kNoTrack;  ///< the track that was last updated
    float meanIntercept = 0;
    float totalWeight = 0;
    float meanFitError = kMicBeamFitThreshold;

    float floorLevel = 1e10f;
    float peakLevel = 0;
    float activityThreshold = 0;
    bool warmingUp = true;  ///< a single hop is coherent with itself, so the first shows no direction
};

/// Marks a bin of the target mask, for the length of a hop, as an interferer's.
inline constexpr float kMicBeamInterfererMark = -1;

struct MicBeamPlusState {
    std::array<float, MICBEAM_PLUS_PARAM_COUNT> live{};
    std::array<float, MICBEAM_PLUS_PARAM_COUNT> pending = kMicBeamPlusDefaults;
    MicBeamPlusConfig config;
    MicBeamPlusGeometry geometry;
    float beamGain = 0;

    float coherenceThreshold = 0;
    float meanCoherenceExcess = 0;
    float frameLevel = 0;
    uint32_t minCandidates = 0;  ///< for a direction to count

    MicBeamPlusScene scene;
    MicBeamBurst burst;
    MicBeamPlusWork work;
};

inline void moveTowards(float& value, float target, float share) { value += (target - value) * share; }

}  // namespace qvapo
