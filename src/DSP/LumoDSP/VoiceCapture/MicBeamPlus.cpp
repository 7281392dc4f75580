/*
 * Turns each hop of two half-spectra into one beam. The smoothed cross-spectrum shows which bins
 * are coherent between the microphones, runs of such bins become candidates for the source
 * tracking, and the tracks then shape the gain of the bins. The picture of the sound field that
 * lasts from hop to hop sits in state.scene, while state.work holds the phases and candidates of
 * the current hop. The order of the steps in micbeam_plus_process() matters, because later ones
 * read what earlier ones left in the state and in output 0.
 */
#include "DSP/LumoDSP/VoiceCapture/MicBeamPlus.h"

#include <algorithm>
#include <limits>
#include <numbers>
#include <utility>

#include "DSP/LumoDSP/VoiceCapture/MicBeamPlusGains.h"
#include "DSP/LumoDSP/VoiceCapture/MicBeamPlusPhase.h"
#include "DSP/LumoDSP/VoiceCapture/MicBeamPlusTracking.h"
#include "DSP/Primitives/Fft.h"
#include "DSP/Primitives/Kernels.h"
#include "DSP/Primitives/VectorKernels.h"

namespace qvapo {
namespace {

constexpr std::array<param_range, MICBEAM_PLUS_PARAM_COUNT> kRanges{
    {{0, 1}, {0.01f, 0.25f}, {20, 180}, {20, 60}, {-20, 6}, {1, 2}}};

// Not in seconds: 0.032 is no float, and its error would cost a run one bin at 24 and 48 kHz.
constexpr float kReferenceHopMs = 32;
constexpr float kSecondsPerMetre = 0.0029386526f;  // of sound, at 340.29 m/s
constexpr float kDelayMargin = 1.12f;
constexpr float kSine10Degrees = 0.17364819f;
constexpr float kSine20Degrees = 0.34202015f;
constexpr float kHalfTurnsIn10Degrees = 0.055555556f;

constexpr float kLeastPowerForPhase = 1e-7f;
constexpr float kIncoherentPresence = 0.3f;
constexpr param_range kCoherenceThresholds{0.5f, 0.93f};
constexpr float kPoorCoherenceExcess = -0.2f;
constexpr float kLevelTrackerCreep = 0.01f;

// The bins widen in proportion to hopRatio, so the run lengths are divided by it to keep their
// width in hertz: maxRun is 9 bins at a ratio of 1 and 3 bins at a ratio of 3, both about 141 Hz.
MicBeamPlusConfig makeConfig(float rate, uint32_t fftSize) {
    const auto size = static_cast<float>(fftSize);
    const auto binOf = [&](float hz) { return static_cast<int32_t>(size * hz / rate); };

    // The factors below are those of the reference hop; this keeps their time constants at any other.
    const float hopRatio = kReferenceHopMs * rate / (1000 * size / 2);
    // Smoothing by a share s lags by (1 - s) / s hops, and this multiplies that lag by hopRatio.
    // With a ratio of 3, as at 48 kHz with an FFT of 1024, 0.4 becomes 0.4 / 2.2 = 0.18, and the
    // lag grows from 1.5 to 4.5 hops, which last just as long.
    const auto perHop = [&](float share) { return share / ((1 - share) * hopRatio + share); };
    return {
        .sampleRate = rate,
        .bins = static_cast<int32_t>(fftSize / 2),
        .lowestBin = static_cast<int32_t>(std::lround(80 * size / rate)),
        .bin350Hz = binOf(350),
        .bin1500Hz = binOf(1500),
        .bin3500Hz = binOf(3500),
        .lowBandLimit = 3200 / rate,
        .minRun = std::max(2, 1 + static_cast<int32_t>(2 / hopRatio)),
        .maxRun = static_cast<int32_t>(9 / hopRatio),
        .baseCandidates = rate >= 16000 ? 15u : 12u,
        .spectrumSmoothing = perHop(0.48f),
        .presenceRise = perHop(0.95f),
        .presenceFall = perHop(0.4f),
        .maskSmoothing = perHop(0.7f),
        .gainSmoothing = perHop(0.67f),
        .fitErrorSmoothing = perHop(0.4f),
        .levelSmoothing = perHop(0.05f),
        .calibrationStep = perHop(0.1f),
        .decay = 1 - perHop(0.01f),
        .trackMemory = 1 - perHop(0.6f),
        .fitWeightFloor = 1 - perHop(0.5f),
        .creep = 0.01f / hopRatio,
    };
}

void updateGeometry(MicBeamPlusState& state) {
    const float metres = state.live[MICBEAM_PLUS_SPACING];
    // The spacing as a delay in samples: 0.1 m at 16 kHz is 4.7.
    const float spacing = metres * state.config.sampleRate * kSecondsPerMetre;
    // Takes the angle from straight ahead. The parameters are full widths in degrees, so dividing
    // by 360 both halves them and converts them to half turns: a beam of 60 degrees ends 30
    // degrees off the axis, at half the spacing.
    const auto delayAt = [&](float halfTurns) {
        return std::sin(std::numbers::pi_v<float> * halfTurns) * spacing;
    };
    const float edgeAngle = state.live[MICBEAM_PLUS_BEAM_WIDTH] / 360;
    const float protection = delayAt(state.live[MICBEAM_PLUS_PROTECTION_ANGLE] / 360);
    // The sine falls again beyond 90 degrees, hence the cap of 0.5 on the angle past the beam
    // edge. At aliasingBin the protection delay amounts to 0.85 half turns of phase; with a delay
    // of 2 samples, that is at 0.425 of the bins.
    state.geometry = {
        .largestDelay = kDelayMargin * spacing,
        .searchRadius = std::min(static_cast<int32_t>(std::ceil(kDelayMargin * spacing)),
                                 MicBeamPlusGeometry::kMaxSearchRadius),
        .beamEdge = delayAt(edgeAngle),
        .beyondBeamEdge = delayAt(std::min(0.5f, edgeAngle + kHalfTurnsIn10Degrees)),
        .handOverLimit = spacing * kSine20Degrees,
        .mergeLimit = spacing * kSine10Degrees,
        .protection = protection,
        .aliasingBin = static_cast<int32_t>(static_cast<float>(state.config.bins) * 0.85f / protection),
    };
    // The further apart the microphones, the less coherent a room's sound is between them.
    state.coherenceThreshold = std::max(0.55f, 0.9f - 1.8f * metres);
    for (MicBeamPlusSource& track : state.scene.tracks)
        track.clear();
}

// After micbeam_plus_init() the live values are NaN, which equals nothing, so the first hop
// derives both the gain and the geometry.
void applyParameters(MicBeamPlusState& state) {
    const auto before = std::exchange(state.live, state.pending);
    const auto changed = [&](micbeam_plus_param index) { return before[index] != state.live[index]; };
    if (changed(MICBEAM_PLUS_GAIN))
        state.beamGain = dsp_db_to_linear(state.live[MICBEAM_PLUS_GAIN]);
    if (changed(MICBEAM_PLUS_SPACING) || changed(MICBEAM_PLUS_BEAM_WIDTH) ||
        changed(MICBEAM_PLUS_PROTECTION_ANGLE))
        updateGeometry(state);
}

/// The sums over a run of coherent bins, each weighted by how far its coherence exceeds the threshold.
struct CoherentRun {
    int32_t length = 0;
    float weight = 0;
    float weightedBins = 0;
    float re = 0;
    float im = 0;

    // Only the direction of the cross-spectrum enters, scaled by the excess, so a loud bin counts
    // no more than a quiet one of equal coherence. Summing vectors instead of angles keeps the
    // mean phase right where the angle wraps around.
    void add(int32_t bin, float excess, float crossRe, float crossIm) {
        const float magnitude = std::sqrt(crossRe * crossRe + crossIm * crossIm);
        const float scale = magnitude == 0 ? 0.0f : excess / magnitude;
        ++length;
        weight += excess;
        weightedBins += static_cast<float>(bin) * excess;
        re += scale * crossRe;
        im += scale * crossIm;
    }
};

// Makes a candidate of a run that is long enough, and empties the run in either case. The weight
// is not zero here, since only bins with a positive excess are added. Bins 10 and 11 with excesses
// of 0.1 and 0.3 have their centre at 4.3 / 0.4 = 10.75.
void endRun(MicBeamPlusState& state, CoherentRun& run, int32_t bin) {
    const MicBeamPlusConfig& config = state.config;
    if (run.length >= config.minRun && !state.work.isFull() && bin < config.bins - config.maxRun) {
        state.work.slots[state.work.count++] = {
            .frequency = run.weightedBins / run.weight / static_cast<float>(config.bins),
            .phase = micbeam_plus_atan2(run.im, run.re)};
    }
    run = {};
}

// The squared coherence, from 0 to about 1. It tells something only because the powers and the
// cross-spectrum are smoothed alike over several hops; of a single hop it would be 1 wherever both
// microphones have power.
float coherenceAt(const MicBeamPlusScene& scene, int32_t k) {
    const float powers = scene.power0[k] * scene.power1[k];
    return powers > 0 ? (scene.crossRe[k] * scene.crossRe[k] + scene.crossIm[k] * scene.crossIm[k]) / powers
                      : 0.0f;
}

/// Strict while much is coherent; more lenient while there is sound but little coherence.
void adaptCoherenceThreshold(MicBeamPlusState& state) {
    // A mean excess between -0.2 and 0 leaves the threshold where it is. The activity threshold
    // read here is still that of the hop before, because followLevels() runs later.
    float& threshold = state.coherenceThreshold;
    if (state.meanCoherenceExcess > 0)
        threshold = std::min(threshold + state.config.creep, kCoherenceThresholds.max);
    else if (state.frameLevel > state.scene.activityThreshold &&
             state.meanCoherenceExcess < kPoorCoherenceExcess)
        threshold = std::max(threshold - state.config.creep, kCoherenceThresholds.min);
}

// The floor and the peak jump to a new extreme at once, and otherwise creep towards the level by
// 1% of the gap per hop. With a floor of 0.01 and a peak of 1, activity starts at 0.208. The level
// of a track can only fall here.
void followLevels(MicBeamPlusState& state) {
    MicBeamPlusScene& scene = state.scene;
    const float level = state.frameLevel;
    for (MicBeamPlusSource& track : scene.tracks) {
        if (track.level > level)
            moveTowards(track.level, level, state.config.levelSmoothing);
    }
    scene.floorLevel = std::min(scene.floorLevel, level);
    scene.peakLevel = std::max(scene.peakLevel, level);
    moveTowards(scene.floorLevel, level, kLevelTrackerCreep);
    moveTowards(scene.peakLevel, level, kLevelTrackerCreep);
    scene.activityThreshold = 0.8f * scene.floorLevel + 0.2f * scene.peakLevel;
}

void copySpectrum(float* re, float* im, const float* fromRe, const float* fromIm, int32_t bins) {
    dsp_buffer_copy(re, fromRe, bins);
    dsp_buffer_copy(im, fromIm, bins);
}

}  // namespace

void micbeam_plus_init(MicBeamPlusState& state, const core_config& config, uint32_t fftSize) {
    dsp_fft_init_tables();  // the nulls take their shape from the sine table
    state = {.config = makeConfig(static_cast<float>(config.sampleRate), fftSize)};
    state.live.fill(std::numeric_limits<float>::quiet_NaN());  // differs from whatever is pending
}

core_status micbeam_plus_set_param(MicBeamPlusState& state, uint32_t index, float value) {
    return store_param(state.pending, index, value, kRanges);
}

// The parameters, the geometry, the coherence threshold and the burst lie outside the scene and
// stay.
void micbeam_plus_reset(MicBeamPlusState& state) { state.scene = {}; }

void micbeam_plus_process(MicBeamPlusState& state, const band_table& io) {
    applyParameters(state);
    const int32_t bins = state.config.bins;
    const float channels = state.live[MICBEAM_PLUS_CHANNELS];
    if (state.live[MICBEAM_PLUS_ENABLE] == 0 || channels < 2 || !io.inAux[0] || !io.inAux[1]) {
        for (size_t c = 0; static_cast<float>(c) < channels; ++c)
            copySpectrum(io.out[c], io.outAux[c], io.in[c], io.inAux[c], bins);
        return;
    }

    micbeam_plus_age_tracks(state);
    micbeam_plus_analyze_cross_spectrum(state, io);
    micbeam_plus_find_coherent_runs(state);
    if (state.frameLevel == 0)
        micbeam_plus_reset(state);
    // Comes after the search for runs, so the new threshold counts from the next hop.
    adaptCoherenceThreshold(state);
    micbeam_plus_track_sources(state);
    followLevels(state);

    micbeam_plus_update_target_mask(state);
    // The presence gain sums five bins without dividing, and the spatial gain holds the factor
    // that makes up for it, so neither gives the right level alone.
    micbeam_plus_apply_presence_gain(state, io);
    micbeam_plus_apply_spatial_gain(state, io);
    state.scene.warmingUp = false;
    copySpectrum(io.out[1], io.outAux[1], io.out[0], io.outAux[0], bins);
}

void micbeam_plus_analyze_cross_spectrum(MicBeamPlusState& state, const band_table& io) {
    MicBeamPlusScene& scene = state.scene;
    const float smoothing = state.config.spectrumSmoothing;
    float totalPower = 0;
    copySpectrum(io.out[0], io.outAux[0], io.in[0], io.inAux[0], 1);
    for (int32_t k = 1; k < state.config.bins; ++k) {
        const float re0 = io.in[0][k], im0 = io.inAux[0][k];
        const float re1 = io.in[1][k], im1 = io.inAux[1][k];
        const float power0 = re0 * re0 + im0 * im0;
        const float power1 = re1 * re1 + im1 * im1;
        const float meanPower = (power0 + power1) / 2;
        // Microphone 0 times the conjugate of microphone 1, so the angle is the phase of 0 minus
        // that of 1.
        const float crossRe = re0 * re1 + im0 * im1;
        const float crossIm = im0 * re1 - re0 * im1;

        // Taken from this hop alone, so the gains follow it at once, whereas the runs use the
        // smoothed cross-spectrum.
        state.work.phases[k] = meanPower > kLeastPowerForPhase ? micbeam_plus_atan2(crossIm, crossRe) : 0.0f;
        moveTowards(scene.power0[k], power0, smoothing);
        moveTowards(scene.power1[k], power1, smoothing);
        moveTowards(scene.crossRe[k], crossRe, smoothing);
        moveTowards(scene.crossIm[k], crossIm, smoothing);

        // Two roots, because the ratio of the powers overflows while microphone 0 dies away.
        const float gain = power0 == 0 ? 0.0f : std::sqrt(meanPower) / std::sqrt(power0);
        // The phase stays that of microphone 0. With powers of 1 and 9 the gain is the root of 5,
        // and the bin leaves with a power of 5.
        io.out[0][k] = re0 * gain;
        io.outAux[0][k] = im0 * gain;
        totalPower += meanPower;
    }
    state.frameLevel = std::sqrt(totalPower);
}

void micbeam_plus_find_coherent_runs(MicBeamPlusState& state) {
    const MicBeamPlusConfig& config = state.config;
    MicBeamPlusScene& scene = state.scene;
    state.work.count = 0;
    CoherentRun run;
    float totalExcess = 0;
    for (int32_t k = 1; k < config.bins; ++k) {
        const float excess = coherenceAt(scene, k) - state.coherenceThreshold;
        totalExcess += excess;
        if (excess > 0) {
            moveTowards(scene.presence[k], 1, config.presenceRise);
            run.add(k, excess, scene.crossRe[k], scene.crossIm[k]);
        } else {
            // The share grows with the shortfall, so a bin just below the threshold hardly loses
            // presence. A coherence of 0.4 under a threshold of 0.7 moves it by 0.3 of
            // presenceFall.
            moveTowards(scene.presence[k], kIncoherentPresence, -excess * config.presenceFall);
        }
        // A long coherent stretch is cut into several candidates: with runs of 3 to 9 bins, 20
        // bins give two, and the last 2 bins are dropped. A run still open after the last bin
        // needs no ending, as endRun() turns down whatever ends that near the top.
        if (excess <= 0 || run.length >= config.maxRun)
            endRun(state, run, k);
    }
    state.meanCoherenceExcess = totalExcess / static_cast<float>(config.bins);
}

}  // namespace qvapo
