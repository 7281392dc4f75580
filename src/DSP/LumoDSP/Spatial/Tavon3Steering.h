#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace qvapo {

/// The integer part of `value`, limited to 0 ... `highest`, except that an exact odd integer gives the even
/// one below. The band-split upmixer was tuned with its tables and delays rounded this way.
inline uint32_t integerPart(float value, long highest) {
    return static_cast<uint32_t>(std::clamp(std::lrint(value - 0.5f), 0L, highest));
}

/// The greatest even integer up to `value`.
inline uint32_t evenFloor(float value) { return static_cast<uint32_t>(value) & ~1u; }

/// The spectral stages of CTavon3UpmixComponent. Bin by bin, what is equally strong in both channels moves
/// to the centre, and what stays decorrelated over time is copied to the rears. Processing thread.
class Tavon3Steering {
public:
    static constexpr uint32_t kFftSize = 1024;
    static constexpr uint32_t kBins = kFftSize / 2;

    /// Packed spectra of one frame. The centre, or both rears, may be null.
    struct Spectra {
        float* left;
        float* right;
        float* centre;
        float* rearLeft;
        float* rearRight;
    };

    Tavon3Steering();

    /// Also forgets the past, so that centre and rears fade in. Bass is not steered: it reaches the rears
    /// at `rearLowBandGain`.
    void configure(float baseRate, float rearLowBandGain);

    /// Fills the centre and the rears, and takes the centre out of left and right.
    void steer(const Spectra& spectra);

private:
    struct alignas(16) Bins : std::array<float, kBins> {};

    /// The weights of a gain's old value: gains open slowly and close fast.
    struct Ballistics {
        float rise = 0;
        float fall = 0;

        float follow(float gain, float target) const {
            const float memory = gain > target ? fall : rise;
            return memory * gain + (1 - memory) * target;
        }
    };

    struct CrossSpectrum {
        Bins powerLeft{}, powerRight{}, crossRe{}, crossIm{};
    };

    void MeasureSimilarity(const Spectra& spectra);
    void UpdateCentreGain();
    void UpdateSurroundGain();
    void ApplySurroundMask(float* rear, const float* front) const;
    void BuildCentreWeight();
    void ExtractCentre(const Spectra& spectra) const;

    std::array<float, 56> centreByPan_;
    std::array<float, 202> surroundByDecorrelation_;

    Ballistics centreBallistics_;
    Ballistics surroundBallistics_;
    float averageMemory_ = 0;
    float rearLowBandGain_ = 0;
    uint32_t firstSteeredBin_ = 0;
    Bins centreWeight_{};

    CrossSpectrum now_;
    CrossSpectrum average_;
    Bins similarity_{};
    Bins decorrelation_{};
    Bins centreGain_{};
    Bins surroundGain_{};
};

}  // namespace qvapo
