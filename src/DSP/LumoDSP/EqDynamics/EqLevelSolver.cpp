/*
 * Finds band gains and bandwidths whose combined response meets the requested levels at the band
 * frequencies. Both setters store levels in dB and then solve for all the bands again, as each
 * band also acts on its neighbours. Solve derives the bandwidths, places the bands one after the
 * other, refines the gains and only then writes the results out. Init has to supply the
 * frequencies first.
 */
#include "DSP/LumoDSP/EqDynamics/EqLevelSolver.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "DSP/Primitives/Hsp/FilterStates.h"
#include "DSP/Primitives/Kernels.h"

namespace qvapo {
namespace {

constexpr size_t kLowShelf = 0;
constexpr size_t kHighShelf = kEqualiserBands - 1;

// A fixed rate for the model, so the solution does not depend on the rate of the audio.
constexpr double kDesignRate = 192000;
constexpr double kMaxGainDb = 24;
constexpr int kRefinements = 3;
constexpr double kRefinementShare = 0.5;  // of the error; all of it would overshoot, as neighbours act too

/// A frequency at which responses are read.
struct Probe {
    double cosW = 0;
    double cos2W = 0;

    // The squared magnitude of c[0] + c[1] z^-1 + c[2] z^-2 on the unit circle, multiplied out so
    // that two cosines are enough.
    double power(const std::array<double, 3>& c) const {
        return c[0] * c[0] + c[1] * c[1] + c[2] * c[2] + 2 * (c[0] * c[1] + c[1] * c[2]) * cosW +
               2 * c[0] * c[2] * cos2W;
    }

    double responseDb(const EqBandBiquad& filter) const {
        const double denominator = power(filter.a);
        const double ratio = denominator != 0 ? power(filter.b) / denominator : 0;
        return ratio > 0 ? 10 * std::log10(ratio) : 0;
    }
};

}  // namespace

EqBandBiquad EqDesignBandBiquad(size_t band, double gainDb, double frequencyHz, double bandwidthHz) {
    const auto design = band == kLowShelf    ? &CHspIIR2State::SetLowShelf
                        : band == kHighShelf ? &CHspIIR2State::SetHighShelf
                                             : &CHspIIR2State::SetPeakingEq;
    CHspIIR2State filter;
    (filter.*design)(dsp_db_to_linear(gainDb), static_cast<float>(frequencyHz / kDesignRate),
                     static_cast<float>(frequencyHz / bandwidthHz));
    // The filter state holds its feedback terms with the opposite sign to the denominator
    // polynomial that Probe::power expects.
    return {.b = {filter.b0, filter.b1, filter.b2}, .a = {1, -filter.a1, -filter.a2}};
}

void CEqLevelSolver::Init(const EqBandValues& frequenciesHz) {
    requestedDb_ = {};
    std::ranges::copy(frequenciesHz, frequencyHz_.begin());
}

// `gain` is linear and must be above 0 to have a level in dB; 2 becomes about 6.02 dB.
void CEqLevelSolver::SetBandLevel(size_t band, float gain, EqBandValues& gains, EqBandValues& bandwidthsHz) {
    requestedDb_[band] = 20 * std::log10(static_cast<double>(gain));
    Solve(gains, bandwidthsHz);
}

void CEqLevelSolver::SetAllBandLevels(const EqBandValues& levelsDb, EqBandValues& gains,
                                      EqBandValues& bandwidthsHz) {
    std::ranges::copy(levelsDb, requestedDb_.begin());
    Solve(gains, bandwidthsHz);
}

/// Twice the band's frequency among level neighbours; the more they differ, the narrower.
double CEqLevelSolver::bandwidthFor(size_t band) const {
    constexpr double kSteepestStepDb = 12;
    constexpr double kNarrowest = 0.707;
    constexpr double kWidening = 1.293;
    constexpr double kWidestHz = 12000;

    // A shelf has one neighbour, which stands for both.
    const size_t below = band == kLowShelf ? band + 1 : band - 1;
    const size_t above = band == kHighShelf ? band - 1 : band + 1;
    const auto stepTo = [&](size_t other) { return std::abs(requestedDb_[band] - requestedDb_[other]); };
    const double stepDb = std::min((stepTo(below) + stepTo(above)) / 2, kSteepestStepDb);
    // Steps of 6 and 0 dB average 3, which gives 9 * 1.293 / 12 + 0.707, or about 1.68 times the
    // frequency. Equal levels give 2, which the cap cuts from 16000 to 12000 Hz for the 8 kHz
    // band.
    const double relative = (kSteepestStepDb - stepDb) * kWidening / kSteepestStepDb + kNarrowest;
    return std::min(relative * frequencyHz_[band], kWidestHz);
}

void CEqLevelSolver::Solve(EqBandValues& gains, EqBandValues& bandwidthsHz) {
    std::array<Probe, kEqualiserBands> probes;
    for (size_t band = 0; band < kEqualiserBands; ++band) {
        const double w = 2 * std::numbers::pi * frequencyHz_[band] / kDesignRate;
        probes[band] = {std::cos(w), std::cos(2 * w)};
        bandwidthHz_[band] = bandwidthFor(band);
    }

    // Sets a band's gain and takes its response off what is still missing.
    Row missingDb = requestedDb_;
    const auto place = [&](size_t band, double gainDb) {
        gainDb_[band] = std::clamp(gainDb, -kMaxGainDb, kMaxGainDb);
        const EqBandBiquad filter =
            EqDesignBandBiquad(band, gainDb_[band], frequencyHz_[band], bandwidthHz_[band]);
        for (size_t at = 0; at < kEqualiserBands; ++at)
            missingDb[at] -= probes[at].responseDb(filter);
    };

    // In this pass a band sees only what the bands below it have left over; what the later ones
    // add to it shows up as the error of the first refinement.
    for (size_t band = 0; band < kEqualiserBands; ++band)
        place(band, missingDb[band]);
    for (int pass = 0; pass < kRefinements; ++pass) {
        // Keeps the error of the finished pass and starts again from the full request, from which
        // this pass takes off every band's response anew.
        const Row errorDb = std::exchange(missingDb, requestedDb_);
        for (size_t band = 0; band < kEqualiserBands; ++band) {
            const bool isShelf = band == kLowShelf || band == kHighShelf;
            // A shelf keeps its gain but is placed again, so that its response still counts. An
            // inner band that lacks 2 dB gains 1.
            place(band, gainDb_[band] + (isShelf ? 0 : kRefinementShare * errorDb[band]));
        }
    }

    for (size_t band = 0; band < kEqualiserBands; ++band) {
        gains[band] = dsp_db_to_linear(gainDb_[band]);
        bandwidthsHz[band] = static_cast<float>(bandwidthHz_[band]);
    }
}

}  // namespace qvapo
