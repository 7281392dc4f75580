/*
 * Steers sound to the centre and the rears, bin by bin, one pair of spectra at a time. steer()
 * measures how alike left and right are, looks up target gains in tables and lets the gains follow
 * them, with separate speeds for rise and fall. The gains then mask the rear spectra and move part
 * of the fronts into the centre. Gains and averaged powers persist between calls. configure() has
 * to come before the first steer(), since it sets speeds and weights, and it clears that memory.
 */
#include "DSP/LumoDSP/Spatial/Tavon3Steering.h"

#include "DSP/Primitives/Hsp/HspSystem.h"
#include "DSP/Primitives/Kernels.h"

namespace qvapo {
namespace {

// The weights of the old value per frame, at a base rate of 24 kHz.
constexpr double kNominalRate = 24000;
// A larger weight is slower: at the base rate a centre gain heading from 0 to 1 reaches 0.099 in
// one frame, while one heading from 1 to 0 drops to 0.568.
constexpr double kCentreRise = 0.9005709886550903;
constexpr double kCentreFall = 0.5683320164680481;
constexpr double kSurroundRise = 0.9294859766960144;
constexpr double kSurroundFall = 0.6739929914474487;
constexpr double kAverageMemory = 0.6254270076751709;

constexpr float kLowestSteeredHz = 120;
constexpr float kSimilarityFloor = 1e-6f;
constexpr float kDecorrelationFloor = 0.0016070808f;

// The centre's share is a narrow bell around the middle of the pan range.
constexpr double kCentreFloor = 0.0025;
constexpr double kCentreSharpness = 0.228624;
constexpr double kCentrePeakIndex = 27;

// The rears' share is a logistic curve that is half open at a decorrelation of 0.8.
constexpr double kSurroundFloor = 0.001;
constexpr double kSurroundSlope = 0.04001232;
constexpr double kSurroundMidIndex = 160.8;
constexpr float kSurroundScale = 2;

// Panned sources stay out of the rears, however decorrelated.
constexpr float kPannedSimilarity = 0.5f;
constexpr float kPannedWeight = 0.001f;

constexpr float kMaskWeight = 0.96f;
constexpr float kMaskGain = 2.04174f;
constexpr float kMaskNyquistGain = 0.001f;

/// The entry of `table` at `position`, from 0 to 1.
template <size_t N>
float lookUp(const std::array<float, N>& table, float position) {
    // Truncates instead of interpolating: in a table of 5 entries, position 0.6 gives 2.4 and so
    // entry 2.
    return table[integerPart(position * (N - 1), N - 1)];
}

}  // namespace

Tavon3Steering::Tavon3Steering() {
    for (size_t k = 0; k < centreByPan_.size(); ++k) {
        // The peak entry is 1, its neighbours are 0.796 and the next ones 0.402. Far from the peak
        // kCentreFloor remains.
        const double bell = std::exp(-kCentreSharpness * std::pow(double(k) - kCentrePeakIndex, 2));
        centreByPan_[k] = static_cast<float>(std::lerp(kCentreFloor, 1.0, bell));
    }
    for (size_t k = 0; k < surroundByDecorrelation_.size(); ++k) {
        const double logistic = 1 / (1 + std::exp(-kSurroundSlope * (double(k) - kSurroundMidIndex)));
        surroundByDecorrelation_[k] = static_cast<float>(std::lerp(kSurroundFloor, 1.0, logistic));
    }
}

void Tavon3Steering::configure(float baseRate, float rearLowBandGain) {
    const auto atRate = [&](double memory) {
        // Keeps the speeds the same in seconds: at 48000 Hz frames come twice as often, so 0.9006
        // becomes its square root, 0.949.
        return static_cast<float>(std::pow(memory, kNominalRate / baseRate));
    };
    centreBallistics_ = {atRate(kCentreRise), atRate(kCentreFall)};
    surroundBallistics_ = {atRate(kSurroundRise), atRate(kSurroundFall)};
    averageMemory_ = atRate(kAverageMemory);
    rearLowBandGain_ = rearLowBandGain;
    firstSteeredBin_ = evenFloor(std::min(kFftSize * kLowestSteeredHz / baseRate, float{kBins}));
    BuildCentreWeight();

    average_ = {};
    centreGain_ = surroundGain_ = {};
}

void Tavon3Steering::BuildCentreWeight() {
    centreWeight_.fill(1);
    // With firstSteeredBin_ at 6, bins 1 to 5 get 0.0025, 0.002, 0.0015, 0.001 and 0.0005, so the
    // bass stays almost wholly in the fronts. At 0 the loop does not run.
    for (uint32_t k = 1; k < firstSteeredBin_; ++k)
        centreWeight_[k] = float{kCentreFloor} * float(firstSteeredBin_ - k) / float(firstSteeredBin_ - 1);
}

void Tavon3Steering::steer(const Spectra& spectra) {
    MeasureSimilarity(spectra);
    // The rears come first, because their mask is given the fronts, which ExtractCentre() scales
    // down. A rearLeft requires a rearRight.
    if (spectra.rearLeft) {
        UpdateSurroundGain();
        ApplySurroundMask(spectra.rearLeft, spectra.left);
        ApplySurroundMask(spectra.rearRight, spectra.right);
    }
    if (spectra.centre) {
        UpdateCentreGain();
        ExtractCentre(spectra);
    }
}

void Tavon3Steering::MeasureSimilarity(const Spectra& spectra) {
    g_pHspSystem->ComputeCoherence(now_.powerLeft.data(), now_.powerRight.data(), now_.crossRe.data(),
                                   now_.crossIm.data(), similarity_.data(), spectra.left, spectra.right,
                                   kSimilarityFloor, kFftSize);
}

void Tavon3Steering::UpdateCentreGain() {
    for (size_t k = 1; k < kBins; ++k) {
        // -1 is left only, 1 right only. Taking the sign from the powers saves an unpredictable branch.
        const float pan =
            (1 - similarity_[k]) * std::copysign(1.0f, -(now_.powerLeft[k] - now_.powerRight[k]));
        // Maps the pan to 0..1: a similarity of 1 gives position 0.5, and one of 0.5 with the
        // right louder gives 0.75.
        centreGain_[k] = centreBallistics_.follow(centreGain_[k], lookUp(centreByPan_, (pan + 1) * 0.5f));
    }
}

void Tavon3Steering::UpdateSurroundGain() {
    g_pHspSystem->ComputeSmoothedDecorrelation(
        decorrelation_.data(), average_.powerLeft.data(), average_.powerRight.data(), average_.crossRe.data(),
        average_.crossIm.data(), now_.powerLeft.data(), now_.powerRight.data(), now_.crossRe.data(),
        now_.crossIm.data(), averageMemory_, kDecorrelationFloor, kFftSize);
    for (size_t k = 0; k < kBins; ++k) {
        const float weight = similarity_[k] < kPannedSimilarity ? kPannedWeight : 1;
        // At the curve's midpoint the entry is 0.5005, so the target is 1.001, or about 0.001 for
        // a panned bin.
        const float target = kSurroundScale * weight * lookUp(surroundByDecorrelation_, decorrelation_[k]);
        surroundGain_[k] = surroundBallistics_.follow(surroundGain_[k], target);
    }
}

void Tavon3Steering::ApplySurroundMask(float* rear, const float* front) const {
    g_pHspSystem->ApplySpectralMask(rear, front, surroundGain_.data(), firstSteeredBin_, kMaskWeight,
                                    kMaskNyquistGain, kMaskGain, rearLowBandGain_, kFftSize);
}

void Tavon3Steering::ExtractCentre(const Spectra& spectra) const {
    float* const left = spectra.left;
    float* const right = spectra.right;
    float* const centre = spectra.centre;
    for (size_t k = 1; k < kBins; ++k) {
        const float share = centreGain_[k] * centreWeight_[k];
        // The two parts of a bin lie at k and kFftSize - k and share one real factor, which keeps
        // the phase. The centre has to be taken before left and right are reduced.
        for (size_t part : {k, kFftSize - k}) {
            centre[part] = (left[part] + right[part]) * share * kHalfPower;
            left[part] *= 1 - share;
            right[part] *= 1 - share;
        }
    }
    // The loop above leaves these two bins out. The centre gets a fixed 0.0025 of their sum, and
    // the fronts keep theirs whole.
    for (size_t edge : {0u, kBins})
        centre[edge] = (left[edge] + right[edge]) * float{kCentreFloor};
}

}  // namespace qvapo
