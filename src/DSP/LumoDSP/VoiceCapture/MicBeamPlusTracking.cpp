/*
 * Follows up to three sources from hop to hop by the slope and intercept of their phase over
 * frequency. Each hop's candidates are first corrected by the learnt calibration, then compared
 * with the lines of the known tracks, marked in the target mask and thinned out. What remains is
 * searched for a delay and fitted with a line, and a line that passes its checks updates one
 * track, the calibration and the mean fit error. The steps share the candidates in the work record
 * and overwrite their fields as they go, so their order matters. Ageing is a separate entry point
 * that lets tracks without new evidence fade.
 */
#include "DSP/LumoDSP/VoiceCapture/MicBeamPlusTracking.h"

#include <algorithm>

#include "DSP/LumoDSP/VoiceCapture/MicBeamPlusPhase.h"
#include "DSP/Primitives/VectorKernels.h"

namespace qvapo {
namespace {

constexpr float kLeastWeight = 0.05f;
constexpr float kLeastWeightForMean = 0.1f;
// Far above the fit threshold, so an inactive track gets no match and is not the nearest while any
// track is active.
constexpr float kInactiveTrackError = 1e10f;

// What a track gains towards a weight of 1: for each match beyond the first few, and for a direction.
constexpr int32_t kChanceMatches = 4;
constexpr float kWeightPerMatch = 0.035f;
constexpr float kWeightForNewDirection = 0.2f;
constexpr float kWeightForKnownDirection = 0.5f;
constexpr float kWeightKeptBesideNewSource = 0.6f;

constexpr float kRivalPeakShare = 0.7f;
// As a squared error this is 0.25 * 0.022 = 0.0055, so about 0.074 half-turns instead of 0.148.
constexpr float kStrictShare = 0.25f;  // of the fit threshold, where there is doubt

constexpr float square(float x) { return x * x; }

template <class Drop>
void dropCandidates(MicBeamPlusWork& work, Drop drop) {
    // remove_if keeps the order of what stays, so slot 0 remains the lowest frequency if it was
    // before. Slots beyond the new count hold leftovers and must not be read.
    const std::span<MicBeamCandidate> all = work.candidates();
    work.count = static_cast<uint32_t>(std::remove_if(all.begin(), all.end(), drop) - all.begin());
}

// Counts what is in the work record at the moment of the call, so the result shrinks as candidates
// are dropped. doubtOtherTracks() relies on that difference.
int32_t countExclusive(const MicBeamPlusWork& work, MicBeamTrack track) {
    return static_cast<int32_t>(std::ranges::count_if(
        work.candidates(), [&](const auto& candidate) { return candidate.fitsOnly(track); }));
}

/// The microphones' phase offset is the same for all sources. Before any is known, the lowest candidate
/// stands in for it.
void updateMeanIntercept(MicBeamPlusState& state) {
    MicBeamPlusScene& scene = state.scene;
    scene.totalWeight = 0;
    if (scene.currentSource == kNoTrack) {
        scene.meanIntercept = state.work.slots[0].phase;
        return;
    }
    float weightedSum = 0;
    for (const MicBeamPlusSource& track : scene.tracks) {
        scene.totalWeight += track.weight;
        weightedSum += track.weight * track.intercept;
    }
    // Weights of 0.5 and 0.25 with intercepts of 0.1 and 0.4 give 0.15 / 0.75 = 0.2. With hardly
    // any weight the quotient would be unstable, or 0 / 0, so the target's last intercept is used,
    // which outlasts clear().
    scene.meanIntercept = scene.totalWeight < kLeastWeightForMean ? scene.tracks[kTargetTrack].intercept
                                                                  : weightedSum / scene.totalWeight;
}

/// The more is known already, the more evidence a direction needs.
uint32_t candidatesNeeded(const MicBeamPlusState& state) {
    // A total weight of up to 1 asks for just the base count. With a weight of 2 the factor is
    // 1.25, so a base of 6 becomes 7.5 and is cut to 7.
    const float factor = 0.25f * std::max(1.0f, state.scene.totalWeight) + 0.75f;
    return static_cast<uint32_t>(factor * static_cast<float>(state.config.baseCandidates));
}

/// Marks the bins around each candidate that only an interferer explains, and the short gaps between them.
void markInterfererBins(MicBeamPlusState& state) {
    const MicBeamPlusConfig& config = state.config;
    const int32_t halfRun = config.maxRun / 2;
    int32_t end = -100;
    for (const MicBeamCandidate& candidate : state.work.candidates()) {
        // A candidate that fits no track is no evidence of an interferer, and one that the target
        // explains as well is left to the target.
        if (candidate.tracks == 0 || candidate.fits(kTargetTrack))
            continue;
        const auto start = static_cast<int32_t>(static_cast<float>(config.bins) * candidate.frequency -
                                                static_cast<float>(halfRun));
        // Relies on candidates in rising frequency. With a maxRun of 8, a previous end of 20 and a
        // start of 26, the gap of 6 is bridged and bins 20 to 33 are marked. An overlapping run
        // also goes on from the previous end.
        const int32_t first = std::max(start - end < config.maxRun ? end : start, config.lowestBin);
        end = std::min(start + config.maxRun, config.bins);
        for (int32_t k = first; k < end; ++k)
            state.scene.targetMask[k] = kMicBeamInterfererMark;
    }
}

struct Peak {
    float value = 0;
    float delay = 0;
};

struct Peaks {
    Peak best;
    Peak second;

    // Peaks within half a sample count as one. After a best of 5 at delay 2, a 6 at 2.3 replaces
    // it and leaves the second alone, but a 6 at delay 4 makes the 5 the second.
    void add(Peak peak) {
        const bool apart = std::abs(peak.delay - best.delay) > 0.5f;
        if (peak.value > best.value) {
            if (apart)
                second = best;
            best = peak;
        } else if (apart && peak.value > second.value) {
            second = peak;
        }
    }
};

/// The two highest peaks of the steered response, each refined by a parabola.
Peaks searchDelays(const MicBeamPlusState& state) {
    const int32_t radius = state.geometry.searchRadius;
    // Not initialised: the steered response fills the first 2 * radius + 1 values, and only those
    // are read. The radius must not exceed kMaxSearchRadius.
    std::array<float, 2 * MicBeamPlusGeometry::kMaxSearchRadius + 1> h;
    micbeam_plus_steered_response(std::span(h).first(2 * radius + 1), state.work.candidates(),
                                  state.scene.meanIntercept);
    Peaks peaks;
    // The end points are left out because the parabola needs a neighbour on both sides.
    for (int32_t m = 1; m < 2 * radius; ++m) {
        const float curvature = 2 * h[m] - h[m - 1] - h[m + 1];
        const float tilt = h[m + 1] - h[m - 1];
        // Accepts a vertex up to a whole step from the middle point, so neighbouring points may
        // report the same hump. Peaks::add() merges such reports.
        if (curvature > 0 && 2 * curvature >= std::abs(tilt)) {
            // Heights of 1, 3 and 2 give a curvature of 3 and a tilt of 1, so the vertex lies 1/6
            // of a step to the right, at a height of about 3.04.
            const float p = tilt / (2 * curvature);
            peaks.add({(1 - p * p) * h[m] + 0.5f * (p * p + p) * h[m + 1] + 0.5f * (p * p - p) * h[m - 1],
                       static_cast<float>(m) + p - static_cast<float>(radius)});
        }
    }
    return peaks;
}

/// Unwraps the phases towards a first guess of their line, and drops those that stay far from it. High
/// frequencies, where an error of the slope shows most, get more leeway.
void keepNearLine(MicBeamPlusWork& work, float slope, float intercept) {
    float sum = 0;
    for (MicBeamCandidate& candidate : work.candidates()) {
        const float error = candidate.frequency * slope + intercept - candidate.phase;
        // The even number nearest to the error. With the line at 1.9 and a phase of -0.2 the error
        // is 2.1, so 2 is added and the phase becomes 1.8. The least-squares fit needs this, as it
        // does not wrap.
        const float turns = 2 * std::floor((error + 1) / 2);
        candidate.phase += turns;
        // Overwrites the error against the target track, so pruning, which reads it, has to come
        // first.
        candidate.errors[0] = square(error - turns);
        sum += (2 - 1.4f * candidate.frequency) * candidate.errors[0];
    }
    const float mean = sum / static_cast<float>(work.count);
    // The limit goes from twice the mean at frequency 0 to four times at the Nyquist frequency.
    // The negated comparison also drops errors that are not numbers.
    dropCandidates(work, [&](const MicBeamCandidate& candidate) {
        return !(candidate.errors[0] <= (2 * candidate.frequency + 2) * mean);
    });
}

/// Whether a direction is better explained as that of `from`, which has moved, than as that of `to`.
bool hasMoved(const MicBeamPlusSource& from, const MicBeamPlusSource& to, float slope, float limit) {
    // Each distance is weighed by the other track's confidence. With `from` at 3 and weight 0.8,
    // `to` at 6 and weight 0.4, a slope of 4.5 is 1.5 from both, and 1.2 >= 0.6 favours `from`. An
    // empty `to` has no weight, so the limit alone decides.
    const float distance = std::abs(slope - from.slope);
    return from.active &&
           ((std::abs(slope - to.slope) * from.weight >= to.weight * distance && distance <= limit) ||
            (distance <= limit / 2 && from.weight > to.weight));
}

// Slope and intercept are not passed on. The caller reports the hand-over, and updateTrack() then
// takes the slope straight from the new line.
void handOver(MicBeamPlusSource& from, MicBeamPlusSource& to) {
    to.weight = from.weight;
    to.level = from.level;
    from.clear();
}

struct Association {
    MicBeamTrack track;
    bool handedOver;
};

Association associate(MicBeamPlusState& state, float slope) {
    const MicBeamPlusGeometry& geometry = state.geometry;
    auto& tracks = state.scene.tracks;
    MicBeamPlusSource& target = tracks[kTargetTrack];
    // The || stops at the first success, so at most one outer track is handed to the target, and
    // the one above the beam is tried first.
    if (std::abs(slope) <= geometry.beamEdge) {
        return {kTargetTrack,
                micbeam_plus_hand_over_inside(tracks[kAboveBeamTrack], target, slope, geometry) ||
                    micbeam_plus_hand_over_inside(tracks[kBelowBeamTrack], target, slope, geometry)};
    }
    MicBeamTrack chosen = slope > geometry.beamEdge ? kAboveBeamTrack : kBelowBeamTrack;
    // May change `chosen` back to the target, so it has to run before the result is put together.
    const bool handedOver = micbeam_plus_hand_over_outside(target, tracks[chosen], chosen, slope, geometry);
    return {chosen, handedOver};
}

/// What keeps departing from the fitted lines is the microphones' own.
void learnCalibration(MicBeamPlusState& state, const MicBeamLine& line) {
    // Runs only after an accepted fit, so the offsets do not fade in hops without a direction. The
    // phases already contain the present offsets, so only the remaining error is added, with the
    // sign that moves a phase onto the line.
    MicBeamCalibration& calibration = state.scene.calibration;
    for (float& offset : calibration.offsets)
        offset *= state.config.decay;
    for (const MicBeamCandidate& candidate : state.work.candidates()) {
        const float error = candidate.frequency * line.slope + line.intercept - candidate.phase;
        calibration.at(candidate.frequency) += micbeam_plus_wrap_phase(error) * state.config.calibrationStep;
    }
}

/// `doubt` is the share of the intercept that comes from what was known before.
void updateTrack(MicBeamPlusState& state, Association association, const MicBeamLine& line, float doubt) {
    MicBeamPlusSource& track = state.scene.tracks[association.track];
    const bool isNew = !track.seen || association.handedOver;
    // Has to precede the slope, whose update uses the new intercept. A new track leans on the mean
    // intercept, as its own is missing or belongs to another direction.
    track.intercept =
        (1 - doubt) * line.intercept + doubt * (isNew ? state.scene.meanIntercept : track.intercept);
    if (isNew) {
        track.slope = line.slope;
    } else {
        // It is the phase at the Nyquist frequency that is smoothed.
        const float memory = track.weight * state.config.trackMemory;
        // With a line of slope 2 and intercept 0.1, an updated intercept of 0.2, an old slope of 1
        // and a memory of 0.5, this gives 1.05 + 0.6 - 0.2 = 1.45. A track that was cleared has no
        // weight and so no memory, and follows the line at once.
        track.slope = (line.slope + line.intercept) * (1 - memory) +
                      (track.intercept + track.slope) * memory - track.intercept;
    }
    moveTowards(track.weight, 1, isNew ? kWeightForNewDirection : kWeightForKnownDirection);
}

/// A source that has just appeared casts doubt on the others, by how many of their candidates it took.
void doubtOtherTracks(MicBeamPlusState& state, MicBeamTrack newcomer) {
    for (const MicBeamTrack index : kMicBeamTracks) {
        MicBeamPlusSource& track = state.scene.tracks[index];
        if (index == newcomer)
            continue;
        // With a winner, pruning has already removed candidates for other reasons, so the counts
        // would not show what the newcomer took. A fixed share is kept instead.
        if (state.work.winner != kNoTrack || track.matches < 1) {
            track.weight *= kWeightKeptBesideNewSource;
        } else {
            // Matches were counted before the line was sought, and those still present lie near
            // the new line. Of 9 matches with 4 still present, the track keeps 6/10 of its weight;
            // with all 9 taken, 1/10; with none, all of it.
            track.weight *= static_cast<float>(track.matches - countExclusive(state.work, index) + 1) /
                            static_cast<float>(track.matches + 1);
        }
    }
}

void makeCurrent(MicBeamPlusState& state, MicBeamTrack index) {
    MicBeamPlusSource& current = state.scene.tracks[index];
    current.active = current.seen = true;
    state.scene.currentSource = index;
    for (MicBeamPlusSource& track : state.scene.tracks) {
        // Two tracks this close would compete for the same candidates, so the one just updated
        // stands for both.
        if (&track != &current && std::abs(track.slope - current.slope) < state.geometry.mergeLimit)
            track.clear();
    }
}

}  // namespace

void micbeam_plus_age_tracks(MicBeamPlusState& state) {
    MicBeamPlusSource& target = state.scene.tracks[kTargetTrack];
    // The target may stay a little beyond the beam edge, see micbeam_plus_hand_over_outside().
    // This drain ends such a stay unless new fits keep restoring the weight.
    if (std::abs(target.slope) > state.geometry.beamEdge)
        target.weight -= state.config.creep;
    for (MicBeamPlusSource& track : state.scene.tracks) {
        track.weight *= state.config.decay;
        if (track.weight < kLeastWeight)
            track.clear();
    }
}

void micbeam_plus_track_sources(MicBeamPlusState& state) {
    // Comes first, as each later step compares these phases. The sum may leave (-1, 1], which
    // phaseDistance() and keepNearLine() allow for.
    for (MicBeamCandidate& candidate : state.work.candidates())
        candidate.phase += state.scene.calibration.at(candidate.frequency);
    // Sets the total weight that candidatesNeeded() reads and the mean intercept that
    // classification and search use.
    updateMeanIntercept(state);
    state.minCandidates = candidatesNeeded(state);

    micbeam_plus_classify_candidates(state);
    // Has to come between the two: it needs the track bits from classification, and pruning may
    // drop the very candidates that only an interferer explains.
    markInterfererBins(state);
    micbeam_plus_prune_candidates(state);
    if (state.scene.warmingUp)
        return;
    // The level is only raised here, and only for the track that was updated in this hop.
    if (const MicBeamTrack found = micbeam_plus_find_direction(state); found != kNoTrack)
        state.scene.tracks[found].level = std::max(state.scene.tracks[found].level, state.frameLevel);
}

void micbeam_plus_classify_candidates(MicBeamPlusState& state) {
    MicBeamPlusScene& scene = state.scene;
    for (MicBeamPlusSource& track : scene.tracks)
        track.matches = 0;

    int32_t unmatched = 0;
    for (MicBeamCandidate& candidate : state.work.candidates()) {
        candidate.tracks = 0;
        for (const MicBeamTrack index : kMicBeamTracks) {
            MicBeamPlusSource& track = scene.tracks[index];
            // At low frequencies the slope adds little to the phase, so the intercept decides the
            // fit, and the mean over the tracks stands in for each track's own.
            const float intercept =
                candidate.frequency <= state.config.lowBandLimit ? scene.meanIntercept : track.intercept;
            const float expected = track.slope * candidate.frequency + intercept;
            candidate.errors[index] =
                track.active ? square(phaseDistance(expected, candidate.phase)) : kInactiveTrackError;
            // A phase fits within about 0.148 half-turns, or 27 degrees. It may fit several tracks
            // and then counts as a match for each.
            if (candidate.errors[index] < kMicBeamFitThreshold) {
                candidate.tracks |= 1u << index;
                ++track.matches;
            }
        }
        unmatched += candidate.tracks == 0 ? 1 : 0;
    }

    const auto matchesOf = [&](MicBeamTrack index) { return scene.tracks[index].matches; };
    // The first of equal counts wins, so ties go to the target.
    const MicBeamTrack best = *std::ranges::max_element(kMicBeamTracks, {}, matchesOf);
    // Unmatched candidates must outnumber the best track's matches, not just equal them. A hop
    // without candidates therefore names the target as winner, not kNoTrack.
    state.work.winner = unmatched > matchesOf(best) ? kNoTrack : best;
}

void micbeam_plus_prune_candidates(MicBeamPlusState& state) {
    MicBeamPlusWork& work = state.work;
    // From here on the matches are the exclusive ones, counted before anything is dropped. The
    // winner was chosen from the full counts.
    for (const MicBeamTrack index : kMicBeamTracks)
        state.scene.tracks[index].matches = countExclusive(work, index);
    const MicBeamTrack winner = work.winner;
    // Most likely a new source: all candidates are kept for the search, and no track gains weight.
    if (winner == kNoTrack)
        return;

    dropCandidates(work, [&](const MicBeamCandidate& candidate) {
        const float error = candidate.errors[winner];
        // An error of 0.008 against the winner and 0.003 against another track drops the
        // candidate, while 0.004 against the winner passes, being below 0.0055. A candidate that
        // fits no track stays if the winner is its nearest, so the line can follow a source that
        // moves.
        if (error > std::ranges::min(candidate.errors) && error > kStrictShare * kMicBeamFitThreshold)
            return true;
        const bool fitsAnother = candidate.tracks != 0 && !candidate.fitsOnly(winner);
        return fitsAnother && (!candidate.fits(winner) || error > state.scene.meanFitError);
    });

    for (const MicBeamTrack index : kMicBeamTracks) {
        MicBeamPlusSource& track = state.scene.tracks[index];
        // Evidence would otherwise make up for the weight that ageing takes from a target beyond
        // the beam edge.
        const bool hasLeftBeam = index == kTargetTrack && std::abs(track.slope) >= state.geometry.beamEdge;
        // Such a winner goes on to the line fit, and a successful fit raises its weight in
        // updateTrack().
        const bool awaitsFit = index == winner && work.count >= state.minCandidates;
        if (!hasLeftBeam && !awaitsFit) {
            // Ten matches count as 6, which closes 6 * 0.035 = 0.21 of the gap to a weight of 1.
            // Four or fewer add nothing.
            const auto evidence = static_cast<float>(std::max(0, track.matches - kChanceMatches));
            track.weight += evidence * (1 - track.weight) * kWeightPerMatch;
        }
    }
}

MicBeamTrack micbeam_plus_find_direction(MicBeamPlusState& state) {
    const MicBeamPlusConfig& config = state.config;
    MicBeamPlusScene& scene = state.scene;
    MicBeamPlusWork& work = state.work;
    if (work.count < state.minCandidates)
        return kNoTrack;

    const Peaks peaks = searchDelays(state);
    keepNearLine(work, peaks.best.delay, scene.meanIntercept);
    // Checked again, because keepNearLine() may have dropped candidates.
    if (work.count < state.minCandidates)
        return kNoTrack;
    // Without low frequencies the intercept would be a guess.
    if (!work.isFull() && work.slots[0].frequency > config.lowBandLimit)
        work.slots[work.count++] = {.frequency = 0, .phase = scene.meanIntercept};

    // An added anchor at frequency 0 sits behind the others and has no track bits, so the fit and
    // the calibration see it but countExclusive() does not.
    const MicBeamLine line = micbeam_plus_fit_line(work.candidates());
    const auto count = static_cast<float>(work.count);
    const bool hasRival = peaks.second.value > kRivalPeakShare * peaks.best.value;
    const float threshold = hasRival ? kStrictShare * kMicBeamFitThreshold : kMicBeamFitThreshold;
    // Steeper lines get more room. A slope of 4 with 10 candidates allows 2.7 * 10 * 0.022 =
    // 0.594, or a quarter of that beside a rival peak.
    const float allowedResidual = (0.5f * std::abs(line.slope) + 0.7f) * count * threshold;
    // Written as a negation so that a residual or slope that is not a number is rejected too. Up
    // to here no track has been changed by the search.
    if (!(line.residual <= allowedResidual && std::abs(line.slope) <= state.geometry.largestDelay))
        return kNoTrack;
    moveTowards(scene.meanFitError, line.residual / count, config.fitErrorSmoothing);

    const Association association = associate(state, line.slope);
    learnCalibration(state, line);
    // With a floor of 0.2 and half the allowed residual the doubt is 0.6, so the new line makes up
    // 40% of the intercept. The check above keeps the doubt from exceeding 1.
    updateTrack(state, association, line,
                config.fitWeightFloor + (1 - config.fitWeightFloor) * line.residual / allowedResidual);
    // Has to come before makeCurrent(), which sets the active flag tested here. A track that was
    // handed over is no newcomer.
    if (!scene.tracks[association.track].active && !association.handedOver)
        doubtOtherTracks(state, association.track);
    makeCurrent(state, association.track);
    return association.track;
}

void micbeam_plus_steered_response(std::span<float> response, std::span<const MicBeamCandidate> candidates,
                                   float meanIntercept) {
    // Entry m stands for a delay of m - radius samples, so the length has to be odd for delay 0 to
    // be in the middle.
    const size_t radius = response.size() / 2;
    std::ranges::fill(response, 0.0f);
    for (const MicBeamCandidate& candidate : candidates) {
        float re = 0, im = 0, stepCosine = 0, stepSine = 0;
        // Starts at the most negative delay. Each rotation by -frequency moves on by one sample,
        // which saves a sine and cosine per delay. The real parts add up where a delay's line
        // passes through the phases.
        fast_sin_cos(re, im,
                     candidate.phase - meanIntercept + static_cast<float>(radius) * candidate.frequency);
        fast_sin_cos(stepCosine, stepSine, -candidate.frequency);
        for (float& sum : response) {
            sum += re;
            micbeam_plus_rotate(re, im, stepCosine, stepSine);
        }
    }
}

MicBeamLine micbeam_plus_fit_line(std::span<const MicBeamCandidate> candidates) {
    float sumF = 0, sumP = 0, sumFF = 0, sumFP = 0;
    for (const MicBeamCandidate& candidate : candidates) {
        sumF += candidate.frequency;
        sumP += candidate.phase;
        sumFF += candidate.frequency * candidate.frequency;
        sumFP += candidate.frequency * candidate.phase;
    }
    const auto count = static_cast<float>(candidates.size());
    MicBeamLine line{.intercept = -1};
    // The determinant is 0 for an empty set or when all frequencies are equal, and the flat line
    // at -1 then stays. The points (0, 1) and (1, 3) give a determinant of -1, a slope of 2 and an
    // intercept of 1.
    if (const float determinant = sumF * sumF - count * sumFF; determinant != 0)
        line = {(sumP * sumF - count * sumFP) / determinant, (sumFP * sumF - sumP * sumFF) / determinant};
    for (const MicBeamCandidate& candidate : candidates)
        line.residual += square(candidate.frequency * line.slope + line.intercept - candidate.phase);
    return line;
}

bool micbeam_plus_hand_over_inside(MicBeamPlusSource& outside, MicBeamPlusSource& target, float slope,
                                   const MicBeamPlusGeometry& geometry) {
    if (!hasMoved(outside, target, slope, geometry.handOverLimit))
        return false;
    handOver(outside, target);
    return true;
}

bool micbeam_plus_hand_over_outside(MicBeamPlusSource& target, MicBeamPlusSource& outside,
                                    MicBeamTrack& chosen, float slope, const MicBeamPlusGeometry& geometry) {
    if (!hasMoved(target, outside, slope, geometry.handOverLimit))
        return false;
    // Just beyond the edge the target keeps the direction as its own, so a source that wavers
    // there does not switch tracks each time. Nothing is handed over, hence false, and the
    // target's slope goes on being smoothed.
    if (std::abs(slope) < geometry.beyondBeamEdge) {
        chosen = kTargetTrack;
        return false;
    }
    handOver(target, outside);
    return true;
}

}  // namespace qvapo
