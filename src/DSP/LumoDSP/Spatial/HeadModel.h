#pragma once

#include <complex>
#include <cstddef>
#include <functional>
#include <vector>

// The design unit behind every head-related filter table: a spherical model of the head, and the few
// operations on impulse responses that turn it into tables. All of it is deterministic, works in double
// precision and allocates, so it never runs on the processing thread.
//
// The head is a rigid sphere of radius a = 8.75 cm with an ear at each end of a diameter; c = 343 m/s.
//  - Shadow (Brown and Duda): each ear is (alpha s + b) / (s + b) with b = 2c/a and
//    alpha = 1.05 + 0.95 cos(1.2 theta), theta being the source's angle from that ear's axis.
//  - Delay (Woodworth): the far ear is late by (a/c)(phi + sin phi), phi being the lateral angle.
// A sphere cannot tell front from back. That cue is the treble of the shelf that both ears share.

namespace qvapo {

/// An impulse response: element 0 weights the newest sample.
using Taps = std::vector<double>;

/// What the two ears receive from one source.
struct EarResponses {
    Taps nearEar;  ///< starts at once
    Taps farEar;

    /// The filters for the sum and for the difference of a pair of mirrored sources: (near +- far) / 2.
    Taps sum() const;
    Taps difference() const;
};

/// The bare model for a source from 0 degrees (ahead) to 180 (behind): DC gain 1, cut off after `taps`.
EarResponses sphericalHead(double azimuthDegrees, double sampleRate, size_t taps);

/// The model as a table holds it: both ears through one treble shelf, tapered, and scaled to their DC gains.
EarResponses shelvedHead(double azimuthDegrees, double sampleRate, size_t taps, double trebleGain,
                         double nearDcGain = 0.5, double farDcGain = 0.5);

/// `response` through a first-order shelf at 1 kHz with gain 1 at DC and `trebleGain` at half the rate.
Taps shelved(const Taps& response, double trebleGain, double sampleRate);

/// The treble gain at which a design's first tap, which must rise with it, equals `wanted`.
double solveTrebleGain(const std::function<double(double trebleGain)>& firstTap, double wanted);

/// The first `taps` terms of the product and of the quotient. The quotient decays only if the divisor
/// has minimum phase, as every near ear has.
Taps convolved(const Taps& a, const Taps& b, size_t taps);
Taps deconvolved(const Taps& dividend, const Taps& divisor, size_t taps);

/// `response` with its last eighth faded out by half a raised cosine.
Taps tapered(Taps response);

double dcGain(const Taps& response);
Taps withDcGain(Taps response, double gain);

std::complex<double> frequencyResponse(const Taps& response, double hz, double sampleRate);

/// A least-squares design problem: a causal filter H, with no modelling delay, that minimises the mean
/// over frequency of weight^2 |H - target|^2, plus regularisation x the squared distance of its taps
/// from `prior`.
struct FirFit {
    std::function<std::complex<double>(double hz)> target;
    std::function<double(double hz)> weight;
    double sampleRate = 0;
    size_t taps = 0;
    Taps fixedTaps;  ///< leading taps that are given, not fitted
    double regularisation = 0;
    Taps prior;  ///< continues with zeros
};

Taps fitCausalFir(const FirFit& fit);

}  // namespace qvapo
