#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "Effects/VoiceEffects/PluginGraph/AudioPlugin.h"

namespace qvapo {

/// The base of plug-ins that work on packed spectra: measurements on one of them, and the synthesis of single
/// sinusoids. For the thread that drives the graph; it allocates only when a size grows.
class CFDAudioPlugin : public CAudioPlugin {
public:
    enum class ChannelChoice : uint32_t { First, Second, MeanOfFirstTwo };

    /// A sinusoid for AddPartial().
    struct Partial {
        float hz = 0;
        float amplitude = 0;  ///< the height of its peak in the spectrum
        float phase = 0;      ///< in radians; runs on from frame to frame
    };

    CFDAudioPlugin(SharedServices services, std::string_view name, uint16_t inputs, uint16_t outputs);

    void setChannelChoice(ChannelChoice choice) { channelChoice_ = choice; }
    void EnsureBuffers(uint32_t fftSize, uint16_t channels);

    /// Chooses the spectrum that the measurements read. A single channel is taken whatever the choice.
    void SelectFrame(std::span<float* const> spectra, uint32_t fftSize);

    void ComputePowerSpectrum();

    /// Of bins 0 to N/2; empty before the first frame.
    std::span<float> power() { return std::span(power_).first(fftSize_ != 0 ? fftSize_ / 2 + 1 : 0); }
    float totalPower() const { return totalPower_; }

    /// The bins whose power exceeds that of two neighbours on either side. N/2 follows the last of them.
    /// The list is valid until the next one is made.
    std::span<const float> FindPeaks();

    /// The positions, in bins, of the harmonics of the last estimate, from 0 Hz on and up to 12 kHz.
    std::span<const float> BuildHarmonicGrid();

    /// The fundamental from 100 to 1200 Hz whose harmonics stand out most; 0 for silence. Spoils `powers`.
    float EstimatePitch(float* powers, uint32_t fftSize, float sampleRate);

    /// Samples the spectrum of a window finely, for AddPartial().
    void BuildPartialKernel(uint32_t fftSize, uint32_t frameLength, uint16_t windowIndex);

    /// Moves the partial on by a hop and writes its main lobe into every spectrum, or adds it there. Its
    /// phase advances on the scale of bins of the last EstimatePitch(). `amplitudeByBin` may be null;
    /// otherwise it overrides the partial's own.
    void AddPartial(std::span<float* const> spectra, Partial& partial, float samplePeriod, int32_t hop,
                    const float* amplitudeByBin, bool accumulate) const;

protected:
    /// No harmonic above this is tracked.
    static constexpr float kHighestHarmonicHz = 12000;

    /// The fundamentals that a harmonic search tries, and the bins that it listens to.
    struct HarmonicSearch {
        static constexpr float kStepBins = 0.1f;

        float lowest;  ///< in bins, like the rest
        float highest;
        uint32_t firstBin;
        uint32_t endBin;
    };

    struct Candidate {
        uint32_t index = 0;
        float score = 0;
    };

    /// Rounds a position that is not negative.
    static int32_t nearestBin(float position) {
        const float raised = position + 0.5f;
        return static_cast<int32_t>(raised);
    }

    /// Writes the fourth root of each power in the search's bins, which may be in place. Returns their sum.
    static float compressPowers(float* out, const float* powers, const HarmonicSearch& search);

    /// Scores each fundamental by the sum of `magnitudes` at its harmonics. Returns the first with the
    /// highest positive score, or else the lowest one.
    static Candidate searchHarmonics(const float* magnitudes, const HarmonicSearch& search,
                                     std::span<float> scores);

private:
    ChannelChoice channelChoice_ = ChannelChoice::MeanOfFirstTwo;
    uint32_t fftSize_ = 0;
    const float* spectrum_ = nullptr;
    std::vector<float> mix_;
    std::vector<float> power_;
    float totalPower_ = 0;
    std::vector<float> binList_;

    float pitchHz_ = 0;
    float binsPerHz_ = 0;
    float hzPerBin_ = 0;
    std::vector<float> scores_;

    std::vector<float> partialKernel_;  ///< symmetric about its middle, where it is 1
};

}  // namespace qvapo
