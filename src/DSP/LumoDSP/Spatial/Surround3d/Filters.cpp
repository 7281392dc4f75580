/*
 * Designs the FIR filters of virtual speakers, for headphones and for a real speaker pair, at
 * 44100 and at 48000 Hz. Headphone filters are the head model's ear responses, voiced by a treble
 * shelf and in places a short correction. Speaker filters are fitted to the quotient between the
 * response wanted and that of the real speakers. Mirrored channels get one filter for their sum
 * and one for their difference. The gains and biquads of each rate are given as numbers, not
 * derived here.
 */
#include "DSP/LumoDSP/Spatial/Surround3d/Filters.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "DSP/LumoDSP/Spatial/HeadModel.h"

namespace qvapo {
namespace {

// A rate and the length of the filters designed for it. The length must not exceed
// kSurround3dMaxTaps, the size of the tables.
struct Sampling {
    double rate;
    size_t taps;
};

constexpr Sampling k44100{44100, 60};
constexpr Sampling k48000{48000, 64};

constexpr double kSideDegrees = 100;
constexpr double kSurroundDegrees = 140;
constexpr double kBehindDegrees = 180;
constexpr double kRealSpeakerDegrees = 30;
constexpr double kVirtualFrontDegrees = 60;

/// The first taps of a filter, which give it its timbre.
using Onset = std::array<double, 4>;

constexpr Onset kFrontOnset44100{0.510189, -0.050902, -0.0362455, 0.106711};
constexpr Onset kFrontOnset48000{0.504491, -0.032916, -0.062296, 0.097108};
constexpr Onset kSurroundOnset44100{0.22432, 0.075429, 0.016785, 0.0313555};
constexpr Onset kSpeakerFrontSumOnset{0.48119, -0.038968, -0.04083, -0.045142};
constexpr Onset kSpeakerFrontDifferenceOnset{0.493143, -0.010657, -0.001385, 0.011181};

Taps tapsOf(const Onset& onset) { return {onset.begin(), onset.end()}; }

// The response may be shorter than the table, in which case the remaining taps stay zero, but it
// must not be longer.
surround3d_fir_taps table(const Taps& response) {
    surround3d_fir_taps taps{};
    std::ranges::transform(response, taps.begin(), [](double tap) { return static_cast<float>(tap); });
    return taps;
}

// ---- Headphones

/// What both ears of a virtual speaker share, and what therefore leaves the cues between them alone.
struct Voicing {
    double trebleGain;
    // A single tap of 1 changes nothing, so a voicing without a correction is just the shelf.
    Taps correction{1.0};
};

EarResponses voicedEars(double degrees, const Voicing& voicing, Sampling sampling) {
    const EarResponses ears = shelvedHead(degrees, sampling.rate, sampling.taps, voicing.trebleGain);
    return {convolved(ears.nearEar, voicing.correction, sampling.taps),
            convolved(ears.farEar, voicing.correction, sampling.taps)};
}

// Searches for the treble gain at which the sum of both ears starts with the given tap. With the
// front onset at 44100 Hz, that is 0.510189.
Voicing shelfVoicing(double degrees, double firstTap, Sampling sampling) {
    const auto firstTapAt = [&](double gain) {
        return shelvedHead(degrees, sampling.rate, sampling.taps, gain).sum()[0];
    };
    return {solveTrebleGain(firstTapAt, firstTap)};
}

/// A shelf, and a short filter that turns the model's onset into this one. A raised-cosine tail takes the
/// filter's gain at DC back to 1.
Voicing onsetVoicing(double degrees, const Onset& onset, Sampling sampling) {
    constexpr size_t kTailTaps = 12;
    Voicing voicing = shelfVoicing(degrees, onset[0], sampling);
    // The correction is still the single tap of 1 here, so this divides the wanted onset by the
    // response with the shelf alone. The shelf already matches the first tap, so the correction
    // starts close to 1.
    voicing.correction =
        deconvolved(tapsOf(onset), voicedEars(degrees, voicing, sampling).sum(), onset.size());

    // Over the twelve taps, 1 - cos adds up to 13, because the cosines of k = 1 to 12 sum to -1.
    // Dividing by 13 thus makes the tail supply exactly what is missing: at a DC gain of 0.87,
    // meanTail is 0.01 and the tail adds 0.13.
    const double meanTail = (1 - dcGain(voicing.correction)) / (kTailTaps + 1);
    for (size_t k = 1; k <= kTailTaps; ++k) {
        const double angle = 2 * std::numbers::pi * static_cast<double>(k) / (kTailTaps + 1);
        voicing.correction.push_back(meanTail * (1 - std::cos(angle)));
    }
    return voicing;
}

void designHeadphones(surround3d_filters& filters, Sampling sampling, const Onset& frontOnset) {
    const auto pair = [&](double degrees, const Voicing& voicing) {
        const EarResponses ears = voicedEars(degrees, voicing, sampling);
        return surround3d_pair_taps{table(ears.sum()), table(ears.difference())};
    };
    // Matches only the first tap to the front onset, not all four, and so needs no correction
    // filter.
    const auto shelvedPair = [&](double degrees) {
        return pair(degrees, shelfVoicing(degrees, frontOnset[0], sampling));
    };
    // On the median plane the ears are alike, so the sum filter is the whole response, at half its gain.
    const auto median = [&](double degrees, double firstTap) {
        const Voicing voicing = shelfVoicing(degrees, firstTap, sampling);
        return table(withDcGain(voicedEars(degrees, voicing, sampling).sum(), 1.0));
    };

    auto& headphones = filters.headphones;
    headphones.front = {pair(30, onsetVoicing(30, frontOnset, sampling)), shelvedPair(45), shelvedPair(60)};
    headphones.side = shelvedPair(kSideDegrees);
    // The voicing is worked out at 44100 Hz for both sets, as this onset is given for that rate
    // only. The pair itself is still built at the rate of its set.
    headphones.surround = pair(kSurroundDegrees, onsetVoicing(kSurroundDegrees, kSurroundOnset44100, k44100));
    headphones.centre = median(0, frontOnset[0]);
    headphones.backCentre = median(kBehindDegrees, kSurroundOnset44100[0]);
}

// ---- Speakers

/// The filter that makes `real` sound like `wanted`, at half its gain, since a pair has two such paths.
/// The regularisation pulls it towards doing nothing: exact inverses hold for one position of the head only.
surround3d_fir_taps fitQuotient(const Taps& wanted, const Taps& real, double regularisation,
                                const Taps& onset, Sampling sampling) {
    constexpr double kWeightCornerHz = 4000;
    // Evaluated in the frequency domain, so the two responses may be longer than the filter that
    // is fitted.
    const auto target = [&](double hz) {
        return 0.5 * frequencyResponse(wanted, hz, sampling.rate) /
               frequencyResponse(real, hz, sampling.rate);
    };
    // The weight makes high frequencies count less: it is 1 at DC, 0.71 at 4000 Hz and 0.32 at
    // 12000 Hz. The prior of 0.5 stands for doing nothing, since with both filters at 0.5, half of
    // L + R plus half of L - R gives back L.
    return table(fitCausalFir({.target = target,
                               .weight = [](double hz) { return 1 / std::hypot(1.0, hz / kWeightCornerHz); },
                               .sampleRate = sampling.rate,
                               .taps = sampling.taps,
                               .fixedTaps = onset,
                               .regularisation = regularisation,
                               .prior = {0.5}}));
}

void designSpeakers(surround3d_filters& filters, Sampling sampling) {
    constexpr size_t kModelTaps = 128;
    constexpr double kSumRegularisation = 6;  // keeps the colouring of the sum within -6 to +3 dB
    // Far weaker than for the sum, so the difference, which carries what sets the two sides apart,
    // follows its quotient much more closely.
    constexpr double kDifferenceRegularisation = 0.02;
    constexpr double kSurroundTrebleGain = 0.5;

    // The common divisor of all three pairs; only the wanted angle, treble gain and onsets vary.
    const EarResponses real = shelvedHead(kRealSpeakerDegrees, sampling.rate, kModelTaps, 1.0);
    const auto pair = [&](double degrees, double trebleGain, const Taps& sumOnset = {},
                          const Taps& differenceOnset = {}) {
        const EarResponses wanted = shelvedHead(degrees, sampling.rate, kModelTaps, trebleGain);
        return surround3d_pair_taps{
            fitQuotient(wanted.sum(), real.sum(), kSumRegularisation, sumOnset, sampling),
            fitQuotient(wanted.difference(), real.difference(), kDifferenceRegularisation, differenceOnset,
                        sampling)};
    };
    // Only the front pair has its first four taps fixed, to the same values at both rates. The
    // other pairs pass empty onsets, which leave every tap to the fit.
    filters.speakers.front =
        pair(kVirtualFrontDegrees, 1.0, tapsOf(kSpeakerFrontSumOnset), tapsOf(kSpeakerFrontDifferenceOnset));
    filters.speakers.side = pair(kSideDegrees, 1.0);
    filters.speakers.surround = pair(kSurroundDegrees, kSurroundTrebleGain);
}

// ---- The two sets

surround3d_filters designFirs(Sampling sampling, const Onset& frontOnset) {
    surround3d_filters filters{.taps = sampling.taps};
    designHeadphones(filters, sampling, frontOnset);
    designSpeakers(filters, sampling);
    return filters;
}

surround3d_filters design44100() {
    surround3d_filters filters = designFirs(k44100, kFrontOnset44100);
    // One gain for each front angle, in the order 30, 45 and 60 degrees. These numbers and the
    // biquads below belong to this sample rate and cannot be shared with the other set.
    filters.headphones.upperBandGain = {0.87526321f, 0.73524457f, 0.72588551f};
    filters.headphones.extraDirect = {1.8742194f, -0.8816749f, 1.0f, -1.8742194f, 0.8816749f};
    filters.headphones.extraDelayed = {1.8941127f, -0.8994436f, 0.5122474f, -0.9479755f, 0.4410589f};
    filters.speakers.backCentre = {{{0.9390157f, -0.8760604f, 0.2760867f, -0.1807541f, 0.1681269f},
                                    {1.820312f, -0.8462475f, 1.0f, -1.5913355f, 0.6344095f}}};
    return filters;
}

surround3d_filters design48000() {
    surround3d_filters filters = designFirs(k48000, kFrontOnset48000);
    filters.headphones.upperBandGain = {0.81665945f, 0.69618624f, 0.70176321f};
    filters.headphones.extraDirect = {1.8844184f, -0.8907425f, 1.0f, -1.8844184f, 0.8907425f};
    filters.headphones.extraDelayed = {1.902706f, -0.9072245f, 0.5113417f, -0.952485f, 0.4456617f};
    filters.speakers.backCentre = {{{1.0818523f, -0.8863593f, 0.2687028f, -0.2160552f, 0.1709364f},
                                    {1.8366082f, -0.858692f, 1.0f, -1.6242189f, 0.6612227f}}};
    return filters;
}

}  // namespace

const surround3d_filters& surround3d_filters_for(uint32_t sampleRate) {
    // Built once, on the first call, and kept until the program ends, so callers may hold on to
    // the reference. The order must match the index below.
    static const std::array filters{design44100(), design48000()};
    return filters[sampleRate == 44100 ? 0 : 1];
}

}  // namespace qvapo
