/*
 * Computes two interpolation filters from their specifications and holds the decimation filter as
 * a table. fitCurve() turns a Design into the weights of 96 cosines: ConstrainedFit collects
 * wishes about the frequency response, adds exact conditions, and solves for the weights.
 * designInterpolator() samples the resulting curve and lays it out in rows for the kernels. Each
 * interpolator is a function-local static, so its first call does the whole fit and later calls
 * return the same object.
 */
#include "DSP/LumoDSP/VoiceCapture/AsrcFilters.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <utility>
#include <vector>

#include "DSP/Primitives/WindowedSinc.h"

namespace qvapo {
namespace {

using std::numbers::pi;

// A prototype is designed as a smooth curve over time, in units of 128 points: it runs from -6 to 6, and
// its frequencies are in cycles per such unit. The curve is a sum of cosines that vanish at both ends.
constexpr double kPointsPerUnit = 128;
constexpr double kHalfLength = AsrcInterpolator::kCentre / kPointsPerUnit;
constexpr size_t kTerms = 96;

struct Anchor {
    size_t point;
    double value;
};

struct BandEdge {
    double frequency;
    double db;  ///< relative to the gain at 0 Hz
};

struct Design {
    size_t taps;
    double dcGain;
    double cutoff;  ///< of the Kaiser-windowed sinc whose response the pass band follows
    double stopBand;
    std::vector<Anchor> anchors;
    std::vector<BandEdge> edges;
};

using Terms = std::array<double, kTerms>;

// Term m makes (2m + 1) / 24 cycles per unit, from 1/24 up to 191/24. At time 6 or -6 that is an
// odd number of quarter turns, which is why each cosine vanishes there.
constexpr double termFrequency(size_t term) {
    return (2 * static_cast<double>(term) + 1) / (4 * kHalfLength);
}
constexpr double timeOf(size_t point) { return kHalfLength - static_cast<double>(point) / kPointsPerUnit; }

double dot(const Terms& a, const Terms& b) { return std::inner_product(a.begin(), a.end(), b.begin(), 0.0); }

Terms valuesAt(size_t point) {
    Terms values;
    for (size_t m = 0; m < kTerms; ++m)
        values[m] = std::cos(2 * pi * termFrequency(m) * timeOf(point));
    return values;
}

Terms responsesAt(double frequency) {
    Terms responses;
    for (size_t m = 0; m < kTerms; ++m) {
        // The integral from -6 to 6 of the term times a cosine of the given frequency, in closed
        // form. The response is linear in the weights, so the dot product of this row and the
        // weights is the response of the whole curve.
        responses[m] = kHalfLength * (sinc(2 * kHalfLength * (frequency - termFrequency(m))) +
                                      sinc(2 * kHalfLength * (frequency + termFrequency(m))));
    }
    return responses;
}

/// The response of a Kaiser-windowed sinc, at any scale.
double kaiserResponse(double cutoff, double frequency) {
    constexpr double kBeta = 5.3;
    constexpr int kSteps = 48;
    double sum = 0;
    // Midpoint rule over one half of the window, as the integrand is even. Constant factors are
    // left out, so a caller has to scale by the value at 0 Hz.
    for (int i = 0; i < kSteps; ++i) {
        const double x = (i + 0.5) / kSteps;
        const double time = x * kHalfLength;
        sum += sinc(2 * cutoff * time) * besselI0(kBeta * std::sqrt(1 - x * x)) *
               std::cos(2 * pi * frequency * time);
    }
    return sum;
}

/// Weighted least squares under exact constraints, by Lagrange multipliers.
class ConstrainedFit {
public:
    void wish(const Terms& row, double value, double weight) {
        for (size_t i = 0; i < kTerms; ++i) {
            // Adds one row to the normal equations. The fit minimises the sum of the squares of
            // weight times error, so a weight of 1000 counts a million times as much as 1.
            const double factor = weight * weight * row[i];
            for (size_t j = 0; j < kTerms; ++j)
                matrix_[i][j] += factor * row[j];
            right_[i] += factor * value;
        }
    }

    void require(const Terms& row, double value) {
        // Borders the matrix with the row on the right and at the bottom, which adds one unknown,
        // the multiplier of this condition.
        for (size_t i = 0; i < kTerms; ++i)
            matrix_[i].push_back(row[i]);
        matrix_.emplace_back(row.begin(), row.end());
        right_.push_back(value);
    }

    /// Gauss-Jordan elimination. The wishes make a positive definite block, so it needs no pivoting.
    Terms solve() {
        const size_t size = right_.size();
        // The bottom rows were added with 96 entries. Padding them with zeros fills the corner
        // where multipliers meet multipliers.
        for (std::vector<double>& row : matrix_)
            row.resize(size);
        for (size_t pivot = 0; pivot < size; ++pivot) {
            for (size_t i = 0; i < size; ++i) {
                // Clears the pivot's column in the rows above and below, so that only the diagonal
                // is left to divide by. The matrix is used up on the way, so solve() works once
                // per fit.
                const double factor = i == pivot ? 0 : matrix_[i][pivot] / matrix_[pivot][pivot];
                for (size_t j = pivot; j < size; ++j)
                    matrix_[i][j] -= factor * matrix_[pivot][j];
                right_[i] -= factor * right_[pivot];
            }
        }
        Terms solution;
        // The entries after the first 96 are the multipliers, which have done their work.
        for (size_t i = 0; i < kTerms; ++i)
            solution[i] = right_[i] / matrix_[i][i];
        return solution;
    }

private:
    std::vector<std::vector<double>> matrix_{kTerms, std::vector<double>(kTerms)};
    std::vector<double> right_ = std::vector<double>(kTerms);
};

Terms fitCurve(const Design& design) {
    constexpr double kGridStep = 0.02;
    constexpr double kStopWeight = 1000;
    constexpr double kEdgeWeight = 1;  // on the relative error

    ConstrainedFit fit;
    const double kaiserScale = design.dcGain / kaiserResponse(design.cutoff, 0);
    // The grid runs to about 8 cycles, just past the highest term, so the stop band is held down
    // over the whole range of the terms.
    for (int i = 0; i * kGridStep < termFrequency(kTerms); ++i) {
        const double frequency = i * kGridStep;
        if (frequency < design.stopBand)
            fit.wish(responsesAt(frequency), kaiserScale * kaiserResponse(design.cutoff, frequency), 1);
        else
            fit.wish(responsesAt(frequency), 0, kStopWeight);
    }
    for (const auto [frequency, db] : design.edges) {
        // At a dcGain of 0.924, an edge of -6 dB asks for 0.924 * 0.501 = 0.463. Dividing the
        // weight by the gain lets an edge at -40 dB count as much as one at 0 dB.
        const double gain = design.dcGain * std::pow(10.0, db / 20);
        fit.wish(responsesAt(frequency), gain, kEdgeWeight / gain);
    }
    fit.require(responsesAt(0), design.dcGain);
    for (const auto [point, value] : design.anchors)
        fit.require(valuesAt(point), value);
    return fit.solve();
}

AsrcInterpolator designInterpolator(const Design& design) {
    AsrcInterpolator filter{.taps = design.taps, .phases = AsrcInterpolator::kPoints / design.taps};
    const Terms curve = fitCurve(design);
    // Starts at 1 because half[0] stays 0, the value of the curve at its end.
    for (size_t x = 1; x <= AsrcInterpolator::kCentre; ++x)
        filter.half[x] = static_cast<float>(dot(curve, valuesAt(x)));

    // With half the phases, twice as many points meet the input.
    const auto gain = static_cast<float>(static_cast<double>(filter.phases) / kPointsPerUnit);
    // The extra last row is row 0 moved on by one sample. With 12 taps, its oldest one reads point
    // 128 * 11 + 128 = 1536, which is half[0] and so 0.
    for (size_t phase = 0; phase <= filter.phases; ++phase) {
        for (size_t age = 0; age < filter.taps; ++age)
            filter.rows[(phase + 1) * filter.taps - 1 - age] =
                gain * filter.point(filter.phases * age + phase);
    }
    return filter;
}

constexpr AsrcDecimator mirrored(AsrcDecimator firstHalf) {
    // The table lists 54 values, and these are written backwards into the other 54. Entries 53 and
    // 54 are therefore the equal pair at the centre.
    std::copy_n(firstHalf.begin(), firstHalf.size() / 2, firstHalf.rbegin());
    return firstHalf;
}

// clang-format off
constexpr AsrcDecimator kDecimator = mirrored({
    2.86901995e-05f,  0.000345375593f,  0.00077952561f,   0.00120244606f,   0.00126401847f,
    0.000748702092f,  -0.000196336594f, -0.00102927955f,  -0.00112925703f,  -0.000295970298f,
    0.000958404271f,  0.0016554005f,    0.00107337744f,   -0.00056614622f,  -0.0020716493f,
    -0.00210357946f,  -0.000317549799f, 0.00211382774f,   0.00320537831f,   0.00173366407f,
    -0.00153068616f,  -0.00409625145f,  -0.00359521806f,  0.000116868803f,  0.00440944033f,
    0.00565624842f,   0.0022205913f,    -0.00375128305f,  -0.00751982443f,  -0.00542078819f,
    0.00175161904f,   0.00865042768f,   0.00922929216f,   0.00187679986f,   -0.00840530451f,
    -0.0131825591f,   -0.00730066467f,  0.0060550645f,    0.0166072901f,    0.0145819355f,
    -0.000729729189f, -0.0185909811f,   -0.023796035f,    -0.00886369869f,  0.0178095959f,
    0.0354560986f,    0.0256054122f,    -0.0116394786f,   -0.0522366464f,   -0.0599823445f,
    -0.00975411758f,  0.0926697254f,    0.208508611f,     0.285025567f,
});
// clang-format on

}  // namespace

const AsrcInterpolator& asrc_wide_filter() {
    // With 128 phases a unit of time is one input sample, so the edge at 0.42 lies at 0.42 of the
    // input rate.
    static const AsrcInterpolator filter = designInterpolator({
        .taps = 12,
        .dcGain = 0.924,
        .cutoff = 0.451,
        .stopBand = 0.7,
        .anchors = {{1, 2.03848e-05},
                    {128, 0.002952814},
                    {384, 0.04543734},
                    {512, -0.06760097},
                    {640, 0.08369601},
                    {704, 0.5850776},
                    {768, 0.8543359}},
        .edges = {{0.36, 0}, {0.42, -3}, {0.455, -6}, {0.5, -13.4}},
    });
    return filter;
}

const AsrcInterpolator& asrc_narrow_filter() {
    // With 64 phases a unit spans two input samples, so the edge at 0.43 lies at 0.215 of the
    // input rate.
    static const AsrcInterpolator filter = designInterpolator({
        .taps = 24,
        .dcGain = 0.921,
        .cutoff = 0.458,
        .stopBand = 0.7,
        .anchors = {{1, 2.00272e-05},
                    {128, 0.003762364},
                    {384, 0.04125988},
                    {512, -0.0597322},
                    {640, 0.0723685},
                    {704, 0.586808},
                    {768, 0.8669299}},
        .edges = {{0.4, -1}, {0.43, -3}, {0.46, -6}, {0.6, -40}},
    });
    return filter;
}

const AsrcDecimator& asrc_decimation_filter() { return kDecimator; }

}  // namespace qvapo
