/*
 * Learns the echo path from each reference to each microphone, and decides in every hop how fast
 * each band may learn. aec_double_talk_detect() refreshes the smoothed powers, coherences and echo
 * ratios in the state, and aec_filter_update() reads them to adapt, rest or drop the filters. It
 * also needs the speech energy of the same hop, so detection has to run first. aec_lag_estimate()
 * then reads the position of the echo from the phase of a filter, and aec_delay_track() moves the
 * reference delay and the filters by matching amounts.
 */
#include "DSP/LumoDSP/VoiceCapture/Aec/AecAdaptation.h"

#include <limits>
#include <utility>

#include "DSP/Primitives/Fft.h"
#include "DSP/Primitives/Float4.h"
#include "DSP/Primitives/VectorKernels.h"

namespace qvapo {
namespace {

// At or below this, no echo ratio is formed and no band adapts, because both would divide by
// almost nothing.
constexpr float kLeastEnergy = 1e-8f;
constexpr float kCoherenceDropPenalty = 0.2f;  // so that adaptation stops at the first sign of the near end

// A filter has diverged once it predicts more echo than there is, or adds more than it takes away.
constexpr float kLowestEchoRatio = 0.8f;
// Both limits apply to ratios of amplitudes. In energy they mean a microphone below 0.64 of the
// predicted echo, or a residual above about 1.78 times the microphone.
constexpr float kLowestReturnLoss = 0.75f;

// Lies between the two limits that follow, so a hop in which only weak bands adapt leaves the echo
// flag as it was.
constexpr float kWeakBandStep = 0.01f;
// The largest step of a hop tells whether there is echo; between these two it says nothing.
constexpr float kNoEchoStep = 0.002f;
constexpr float kEchoStep = 0.04f;

constexpr size_t kBinsPerTargetSample = 32;  // leaves room in the filter for what precedes the peak
constexpr int kLagDeadZone = 1;
constexpr int kUrgentLag = 9;  // a smaller offset is only corrected while the filter is not adapting
constexpr int kTrackingRange = 558;

void smooth(float& value, float target, float coef) { value += (target - value) * coef; }

/// The bins of a spectrum from the start of one band on.
struct Bins {
    Bins(const AecSpectrum& spectrum, size_t first)
        : re(spectrum.re.data() + first), im(spectrum.im.data() + first) {}

    const float* re;
    const float* im;
};

float magnitude(float x) { return std::abs(x); }
// Clears just the sign bit. With both overloads, one generic lambda serves floats and vectors.
Float4 magnitude(Float4 x) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), x); }

// Bands lie edge to edge, so a single sum covers the bins from firstBand up to, but not including,
// endBand.
float energyOf(const AecSpectrum& spectrum, const AecBands& bands, size_t firstBand, size_t endBand) {
    const Bins x(spectrum, bands.edges[firstBand]);
    return vec_sum_of_squares(x.re, x.im, bands.edges[endBand] - bands.edges[firstBand]);
}

/// The sums of |X|^2 and of |X|^4.
std::pair<float, float> aec_band_power_sums(Bins x, size_t n) {
    return {vec_sum_of_squares(x.re, x.im, n), sumOverSamples(n, [=](auto at) {
                const auto power = at.load(x.re) * at.load(x.re) + at.load(x.im) * at.load(x.im);
                return power * power;
            })};
}

/// The sums of |Re| and |Im| of D conj X. Without the signs, a delay does not make bins cancel.
std::pair<float, float> aec_band_cross_sums(Bins d, Bins x, size_t n) {
    const auto real = [=](auto at) {
        return magnitude(at.load(d.re) * at.load(x.re) + at.load(d.im) * at.load(x.im));
    };
    const auto imaginary = [=](auto at) {
        return magnitude(at.load(d.im) * at.load(x.re) - at.load(d.re) * at.load(x.im));
    };
    return {sumOverSamples(n, real), sumOverSamples(n, imaginary)};
}

/// W -= step E conj X.
void aec_filter_update_band(float* re, float* im, Bins x, Bins e, float step, size_t n) {
    forEachSample(n, [=](auto at) {
        const auto xRe = at.load(x.re), xIm = at.load(x.im), eRe = at.load(e.re), eIm = at.load(e.im);
        at.store(re, at.load(re) - step * (eRe * xRe + eIm * xIm));
        at.store(im, at.load(im) - step * (xRe * eIm - eRe * xIm));
    });
}

// The level is the root mean square of the bin powers, the power their plain mean. Peaks weigh
// more in the level: bins of power 1 and 3 give 2.24 instead of 2. As adaptPath() divides by a
// power of the level, a band with one strong bin takes a more careful step.
void updateReferenceStatistics(const AecState& state, AecReference& reference) {
    const AecBands& bands = state.bands;
    for (size_t b = 0; b < bands.count; ++b) {
        const auto [squares, fourths] =
            aec_band_power_sums({reference.spectrum, bands.edges[b]}, bands.width(b));
        smooth(reference.level[b], std::sqrt(fourths * bands.inverseWidths[b]), state.smoothing.level);
        smooth(reference.power[b], squares * bands.inverseWidths[b], state.smoothing.power);
    }
}

// The cross sums use the same smoothing coefficient as the two powers. With different ones, the
// quotient would no longer stay between 0 and 1. Both powers must already include this hop.
void updateCoherences(const AecState& state, AecPath& path, const AecReference& reference,
                      const AecBandValues& microphonePower, const AecSpectrum& spectrum) {
    const AecBands& bands = state.bands;
    for (size_t b = 0; b < bands.count; ++b) {
        const auto [re, im] = aec_band_cross_sums({spectrum, bands.edges[b]},
                                                  {reference.spectrum, bands.edges[b]}, bands.width(b));
        smooth(path.crossRe[b], re * bands.inverseWidths[b], state.smoothing.power);
        smooth(path.crossIm[b], im * bands.inverseWidths[b], state.smoothing.power);

        const float powers = reference.power[b] * microphonePower[b];
        const float cross = path.crossRe[b] * path.crossRe[b] + path.crossIm[b] * path.crossIm[b];
        const float coherence = powers > 0 ? std::sqrt(cross / powers) : 0.0f;
        // A fall costs an extra 0.2 for one hop: after 0.9, a measured 0.85 is stored as 0.65. If
        // the next hop measures 0.85 again, that counts as a rise and is stored unchanged.
        path.coherence[b] =
            path.coherence[b] > coherence ? std::max(coherence - kCoherenceDropPenalty, 0.0f) : coherence;
    }
}

void updateMeanCoherence(const AecState& state, AecPath& path) {
    const AecBands& bands = state.bands;
    float sum = 0;
    for (size_t b = bands.at600Hz; b < bands.at1500Hz; ++b)
        sum += static_cast<float>(bands.width(b)) * path.coherence[b];
    // Each band counts by its number of bins. The lower bound of 1 keeps an empty range from
    // dividing by zero.
    const float mean =
        sum / static_cast<float>(std::max(bands.edges[bands.at1500Hz] - bands.edges[bands.at600Hz], 1u));
    // The mean falls at once but recovers slowly. isCoherent() reads it, so adaptation stops in
    // the very hop that loses coherence and resumes only after the echo has been coherent for a
    // while.
    if (mean < path.meanCoherence)
        path.meanCoherence = mean;
    else
        smooth(path.meanCoherence, mean, state.smoothing.coherence);
}

bool isCoherent(const AecState& state, const AecPath& path) {
    return path.meanCoherence > state.live[AEC_DOUBLE_TALK_COHERENCE];
}

bool allPathsCoherent(const AecState& state, const AecMicrophone& microphone) {
    return std::ranges::all_of(std::span(microphone.paths).first(state.referenceCount),
                               [&](const AecPath& path) { return isCoherent(state, path); });
}

// The limits are tested from the fullest step down, so the live values must fall in that order for
// each stage to be reachable. A band below all three still creeps along if its path as a whole is
// coherent enough.
float stepOfBand(const AecState& state, const AecPath& path, size_t band, float fullStep) {
    const float coherence = path.coherence[band];
    if (coherence > state.live[AEC_FULL_STEP_COHERENCE])
        return fullStep;
    if (coherence > state.live[AEC_HALF_STEP_COHERENCE])
        return fullStep * 0.5f;
    if (coherence > state.live[AEC_TENTH_STEP_COHERENCE])
        return fullStep * 0.1f;
    return path.meanCoherence > state.live[AEC_WEAK_BAND_COHERENCE] ? kWeakBandStep : 0.0f;
}

/// Returns the largest step of any band.
float adaptPath(const AecState& state, AecPath& path, const AecReference& reference,
                const AecSpectrum& gradient, float fullStep) {
    float largestStep = 0;
    for (size_t b = 0; b < state.bands.count; ++b) {
        const float step = stepOfBand(state, path, b, fullStep);
        // The step is scaled by the level to the power of -3/4: at a level of 16 that is 2 / 16 =
        // 0.125, where full normalisation would give 0.0625.
        const float level = reference.level[b];
        // Taken before the band can be skipped, so a band whose reference is too quiet to adapt
        // still counts towards the echo flag.
        largestStep = std::max(largestStep, step);
        if (step == 0 || level <= kLeastEnergy)
            continue;
        // Short of the full normalisation, so that loud bands, which matter most, converge first.
        const float norm = std::sqrt(std::sqrt(level)) / level;
        const size_t first = state.bands.edges[b];
        aec_filter_update_band(path.filter.re.data() + first, path.filter.im.data() + first,
                               {reference.spectrum, first}, {gradient, first}, step * norm,
                               state.bands.width(b));
    }
    return largestStep;
}

/// By how many samples the delay of reference r should grow.
int wantedMove(const AecState& state, size_t r) {
    bool adapting = false;
    int offset = std::numeric_limits<int>::max();
    // The microphones share the delay of a reference, so the smallest offset decides: a larger one
    // could push the earliest response out of the front of its filter. A single adapting
    // microphone is enough to apply the urgent limit.
    for (const AecMicrophone& microphone : std::span(state.microphones).first(state.microphoneCount())) {
        adapting |= isCoherent(state, microphone.paths[r]);
        offset = std::min(offset, static_cast<int>(microphone.paths[r].lagOffset));
    }
    if (std::abs(offset) <= (adapting ? kUrgentLag : kLagDeadZone))
        return 0;
    // The start of the range is capped so that its far end stays within kAecMaxReferenceDelay.
    const int shortest =
        std::min(static_cast<int>(aec_samples_in(state.live[AEC_DELAY_MS], state.sampleRate)),
                 kAecMaxReferenceDelay - kTrackingRange);
    const int delay = state.references[r].delay;
    // Normally one sample, or 0 at the edge of the range. A delay outside the range, as after a
    // change of AEC_DELAY_MS, returns in one larger move: from 100, with a shortest delay of 160,
    // the result is 60.
    return std::clamp(delay + (offset > 0 ? 1 : -1), shortest, shortest + kTrackingRange) - delay;
}

}  // namespace

// The ratios restart at a neutral 1, since their old values would trigger another reset in the
// next hop. The coherences stay, because they describe the signals and not the filters.
void aec_reset_channel_filters(AecState& state, size_t c) {
    for (AecPath& path : state.microphones[c].paths) {
        path.filter = {};
        path.crossRe = {};
        path.crossIm = {};
        path.echoRatio = 1;
    }
    state.microphones[c].returnLoss = 1;
}

void aec_reset(AecState& state) {
    for (size_t c = 0; c < kAecChannels; ++c) {
        AecMicrophone& microphone = state.microphones[c];
        aec_reset_channel_filters(state, c);
        aec_postfilter_reset(microphone.postFilter);
        microphone.power = {};
        microphone.holdHopsLeft = 0;
        microphone.residual = {};
        for (AecPath& path : microphone.paths) {
            // Starting from full coherence lets the first hop decide, since a lower mean takes
            // over at once. A start from 0 would have to climb slowly before anything could adapt.
            path.coherence.fill(1.0f);
            path.meanCoherence = 1;
            path.lagOffset = 0;
        }
    }
    for (AecReference& reference : state.references) {
        reference.power = {};
        reference.level = {};
    }
    state.hopsSinceMove = 0;
}

// A band that is coherent with both references counts in full for each of them, so the energies
// may add up to more than the spectrum holds.
AecEnergies aec_coherent_energies(const AecState& state, size_t c, const AecSpectrum& spectrum) {
    AecEnergies energies{};
    for (size_t b = state.bands.at600Hz; b < state.bands.at2500Hz; ++b) {
        const float energy = energyOf(spectrum, state.bands, b, b + 1);
        for (size_t r = 0; r < state.referenceCount; ++r) {
            if (state.microphones[c].paths[r].coherence[b] > state.live[AEC_COHERENT_BAND])
                energies[r] += energy;
        }
    }
    return energies;
}

void aec_double_talk_detect(AecState& state, size_t c, const AecSpectrum& spectrum,
                            const AecEnergies& coherentEcho) {
    AecMicrophone& microphone = state.microphones[c];
    const AecBands& bands = state.bands;
    // This has to precede updateCoherences(), as it picks its bands by the coherences of the hop
    // before. The ratio below is only meaningful if `coherentEcho` was summed over those same
    // bands.
    const AecEnergies coherentMicrophone = aec_coherent_energies(state, c, spectrum);
    microphone.speechEnergy = energyOf(spectrum, bands, bands.at600Hz, bands.at2500Hz);
    for (size_t b = 0; b < bands.count; ++b)
        smooth(microphone.power[b], energyOf(spectrum, bands, b, b + 1) * bands.inverseWidths[b],
               state.smoothing.power);

    for (size_t r = 0; r < state.referenceCount; ++r) {
        AecPath& path = microphone.paths[r];
        // The statistics of a reference serve all microphones. Updating them once for each
        // microphone would smooth the same hop in twice.
        if (c == 0)
            updateReferenceStatistics(state, state.references[r]);
        updateCoherences(state, path, state.references[r], microphone.power, spectrum);
        const float ratio =
            coherentEcho[r] > kLeastEnergy ? std::sqrt(coherentMicrophone[r] / coherentEcho[r]) : 1.0f;
        smooth(path.echoRatio, ratio, state.smoothing.echoRatio);
        updateMeanCoherence(state, path);
    }

    const bool detected = !allPathsCoherent(state, microphone);
    // The hold is tested before it is counted down, so with a holdHops of 3 the flag stays up for
    // three more hops after the last detection.
    microphone.doubleTalk = detected || microphone.holdHopsLeft > 0;
    if (detected)
        microphone.holdHopsLeft = state.holdHops;
    else if (microphone.holdHopsLeft > 0)
        --microphone.holdHopsLeft;
}

void aec_filter_update(AecState& state, size_t c, const AecSpectrum& gradient) {
    AecMicrophone& microphone = state.microphones[c];
    // Near-end speech is in both energies and would pull their ratio towards 1, so the return loss
    // rests while any path lacks coherence.
    if (allPathsCoherent(state, microphone)) {
        const float error = energyOf(gradient, state.bands, state.bands.at600Hz, state.bands.at2500Hz);
        smooth(microphone.returnLoss, error > 0 ? std::sqrt(microphone.speechEnergy / error) : 1.0f,
               state.smoothing.returnLoss);
    }

    float largestStep = 0;
    for (size_t r = 0; r < state.referenceCount; ++r) {
        AecPath& path = microphone.paths[r];
        // The residual is common to all references, so one bad path clears every filter of this
        // microphone. That also puts returnLoss back to 1, and the path of a following reference
        // may adapt in this same hop.
        if (path.echoRatio < kLowestEchoRatio || microphone.returnLoss < kLowestReturnLoss) {
            aec_reset_channel_filters(state, c);
        } else if (isCoherent(state, path)) {
            const float fullStep = microphone.returnLoss < 1 ? state.stepSize * 0.5f : state.stepSize;
            largestStep =
                std::max(largestStep, adaptPath(state, path, state.references[r], gradient, fullStep));
        }
    }
    // If no path is coherent, the largest step is 0 and the flag is cleared.
    if (largestStep < kNoEchoStep || largestStep > kEchoStep)
        microphone.residual.echoActive = largestStep > kEchoStep;
}

int aec_quadrant_count(const float* re, const float* im, size_t n) {
    const auto quadrant = [=](size_t k) {
        return im[k] >= 0 ? (re[k] >= 0 ? 0u : 1u) : (re[k] >= 0 ? 3u : 2u);
    };
    // By the anticlockwise quarter turns between two bins. Half a turn could have gone either way.
    constexpr int kClockwiseTurns[4] = {0, -1, 0, 1};
    // The quadrants are numbered anticlockwise, and their unsigned difference may wrap, which does
    // no harm modulo 4: from 0 to 3 gives 3, a clockwise turn, and from 3 to 0 gives 1, an
    // anticlockwise one.
    int total = 0;
    for (size_t k = 1; k < n; ++k)
        total += kClockwiseTurns[(quadrant(k) - quadrant(k - 1)) % 4];
    return total;
}

void aec_lag_estimate(AecState& state, size_t c) {
    const AecBands& bands = state.bands;
    // A delay turns the phase clockwise in proportion to frequency, so the turns over a fixed span
    // of bins tell where the response lies. With 512 bins the target is sample 16, and a positive
    // lagOffset means that the echo comes later than that.
    const size_t target = state.bins() / kBinsPerTargetSample;
    for (AecPath& path : std::span(state.microphones[c].paths).first(state.referenceCount)) {
        const Bins filter(path.filter, bands.firstLagBin);
        const int turns = aec_quadrant_count(filter.re, filter.im, bands.lastLagBin - bands.firstLagBin + 1);
        smooth(path.lagOffset,
               static_cast<float>(turns) * bands.samplesPerQuarterTurn - static_cast<float>(target),
               state.smoothing.lag);
    }
}

void aec_twiddle_rotate(AecSpectrum& filter, int samples, size_t fftSize) {
    constexpr size_t kHalfTurn = g_fftMaxSize / 2;
    // If g_fftMaxSize were 1024, one sample of a 512-point frame would be a stride of 2, and minus
    // one sample would act as 1022.
    const size_t stride = static_cast<size_t>(samples) * (g_fftMaxSize / fftSize);  // wraps by whole turns
    for (size_t k = 1; k < fftSize / 2; ++k) {
        const size_t angle = k * stride % g_fftMaxSize;
        const float sign = angle < kHalfTurn ? -1.0f : 1.0f;  // the tables hold half a turn, negated
        const float cosine = sign * g_fftCos[angle % kHalfTurn];
        const float sine = sign * g_fftSin[angle % kHalfTurn];
        const float re = filter.re[k];
        filter.re[k] = re * cosine - filter.im[k] * sine;
        filter.im[k] = re * sine + filter.im[k] * cosine;
    }
    filter.im[0] = -filter.im[0];
}

bool aec_delay_track(AecState& state) {
    bool moved = false;
    for (size_t r = 0; r < state.referenceCount; ++r) {
        const int move = wantedMove(state, r);
        if (move == 0)
            continue;
        moved = true;
        AecReference& reference = state.references[r];
        reference.delay += move;
        // A longer delay reads older samples, so the read position goes back. The filters turn
        // earlier by the same amount, which keeps delay and filter together describing the same
        // echo path; otherwise they would have to learn it again.
        reference.delayLine.read = reference.delayLine.moved(reference.delayLine.read, -move);
        for (AecMicrophone& microphone : std::span(state.microphones).first(state.microphoneCount())) {
            microphone.paths[r].lagOffset -= static_cast<float>(move);
            aec_twiddle_rotate(microphone.paths[r].filter, move, state.fftSize);
        }
    }
    return moved;
}

}  // namespace qvapo
