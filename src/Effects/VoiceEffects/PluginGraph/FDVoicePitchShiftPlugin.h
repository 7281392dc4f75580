#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "DSP/LumoDSP/VoiceEffects/FormantWarp.h"
#include "Effects/VoiceEffects/PluginGraph/FDAudioPlugin.h"
#include "Effects/VoiceEffects/PluginGraph/VoiceParams.h"

namespace qvapo {

/// The variants of the morph. The defaults are those of the pitch shifter.
struct VoiceMorphOptions {
    /// Which harmonic of the input becomes harmonic h of the output.
    enum class Mapping {
        ByFormants,     ///< the one to which the formant warp points
        ByPitchFactor,  ///< the one nearest in frequency, scaled to the warped envelope
        SameHarmonic,   ///< harmonic h, scaled likewise
        OctaveDown,     ///< each serves twice, at half the pitch whatever the pitch factor
    };

    Mapping mapping = Mapping::ByFormants;
    bool flatGain = true;      ///< mapping by formants leaves each band as loud as it was
    bool pitchMarks = true;    ///< phases follow pitch marks; otherwise they run on as in a phase vocoder
    bool randomPhase = false;  ///< pitch-mark phases are the more random the less voiced a frame is
    bool residualMix = false;  ///< adds what the input holds beside its harmonics
    bool voicingWeightedHarmonics = false;  ///< in that mix, the harmonics fade with the voicing
    bool noiseSynthesis = false;            ///< a whisper: the envelope with random phases
    bool analysisOnly = false;              ///< the spectra pass unchanged
    bool envelopeDisplay = false;           ///< draws the harmonics and the pitch search over the envelope
};

/// Morphs a voice, one spectrum at a time. It tracks the pitch and builds every harmonic of the new pitch
/// from the band around one harmonic of the input, so that pitch and formants move independently. All
/// channels follow the pitch of the first two. The half-spectrum buffer of each output frame gets the
/// envelope.
///
/// For the thread that drives the graph. Only a change of format allocates.
class CFDVoicePitchShiftPlugin final : public CFDAudioPlugin {
public:
    CFDVoicePitchShiftPlugin(SharedServices services, std::string_view name,
                             const VoiceMorphOptions& options = {});

    /// Forgets the voice, and makes formants, envelope factor and variability neutral.
    void ResetParameters();

    // These bypass the parameter store, and hold until any parameter changes there.
    void SetPitchModFactor(float factor) { takeParam(kPitchModFactor, factor); }
    void SetEnvModFactor(float factor) { takeParam(kEnvModFactor, factor); }
    void SetPitchVariability(float variability) { takeParam(kPitchVariability, variability); }

    /// How clearly the harmonics must stand out in a frame that counts as voiced.
    void setVoicingScale(float scale) { voicingScale_ = scale; }

    /// Of the last frame: its pitch, which is 0 if it was unvoiced, and its weight in the average, 0 to 1.
    float pitchHz() const { return pitchHz_; }
    float voicingWeight() const { return voicingWeight_; }
    float averagePitchHz() const { return averagePitchHz_; }

    /// Whether the last frame had the falling spectrum of a vowel; true before the first.
    bool IsSpectrumTiltVoiced();

    /// Scatters the running phases of all but the lowest harmonics.
    void RandomizePhases();

private:
    static constexpr float kTurn = 6.2831855f;
    static constexpr size_t kKernelHalfWidth = 3;

    /// One harmonic of the input. Its band includes both edges.
    struct Harmonic {
        float position = 0;  ///< in bins
        int32_t lowerEdge = 0;
        int32_t upperEdge = 0;
    };

    /// Where a harmonic of the input goes.
    struct HarmonicMove {
        uint32_t source;  ///< its number
        float target;     ///< in bins
        float gain;
    };

    PluginStatus Process() override;
    void OnReset() override;
    void OnInputFormatChanged() override;

    void AllocateWorkArrays();
    void buildWindowKernel(uint16_t windowIndex);
    void takeParam(VoiceParam param, float value);
    void updatePitchFactor();
    void SaveInputSpectra();
    void SynthesizeNoise();
    void drawDisplay();
    float random();

    // Tracking: FDVoiceTracking.cpp
    float bandPower(uint32_t firstBin, uint32_t endBin);
    void ComputeVoicingWeight();
    void EstimatePitch();
    void BuildHarmonicBands();
    void EstimateEnvelope();

    // Rebuilding: FDVoiceRebuild.cpp
    float WarpFrequency(float bin) const;
    std::optional<HarmonicMove> MapHarmonic(uint32_t h) const;
    float envelopeRatio(float wantedBin, float sourceBin) const;
    void MorphPitchMarks();
    void MorphPhaseVocoder();
    template <class Rotation>
    void rebuild(Rotation rotationOf);
    int32_t copyBand(const HarmonicMove& move, float rotation);
    void passAbove(int32_t bin);
    void mixResidual();
    void RemoveHarmonics();
    float phaseAt(float position) const;

    uint32_t binBelow(float hz) const { return static_cast<uint32_t>(binsPerHz_ * hz); }
    /// The number of bins below `hz`: the end of a band that takes each bin below it.
    uint32_t binsBelow(float hz) const { return static_cast<uint32_t>(std::ceil(binsPerHz_ * hz)); }
    float* inputCopy(size_t channel) { return &inputCopies_[channel * fftSize_]; }

    const VoiceMorphOptions options_;
    std::array<float, kVoiceParamCount> param_{};
    FormantWarp warp_;
    float voicingScale_ = 3;

    // Geometry
    float sampleRate_ = 0;
    uint16_t channels_ = 0;
    uint32_t fftSize_ = 0;
    uint32_t bins_ = 0;
    uint32_t frameLength_ = 0;
    uint32_t hop_ = 0;
    float binsPerHz_ = 0;
    float hzPerBin_ = 0;
    std::array<float, kKernelHalfWidth + 1> windowKernel_{};  ///< the window's spectrum, from its peak on

    // The frame in hand
    std::span<float* const> spectra_;
    std::span<float> envelope_;
    std::vector<float> inputCopies_;
    std::vector<float> magnitudes_;
    std::vector<float> searchCurve_;
    std::vector<Harmonic> harmonics_;  ///< by number; number 0 lies at 0 Hz
    uint32_t harmonicCount_ = 0;
    float voicingThreshold_ = 0;
    float voicingWeight_ = 0;
    float pitchHz_ = 0;
    float pitchFactor_ = 1;  ///< with intonation, quiver and contour

    // From frame to frame
    float previousRawPitchHz_ = 0;
    float averagePitchHz_ = 0;
    float averagingCoef_ = 0;
    float quiverPhase_ = 0;
    float contourPhase_ = 0;
    float sourceClock_ = 0;  ///< the seconds from the frame's middle to the nearest pitch mark of the input
    float targetClock_ = 0;  ///< and of the output
    std::vector<float> targetPhases_;  ///< by harmonic, like the next two
    std::vector<float> sourcePhases_;
    std::vector<float> phaseAdvances_;
    bool firstVoicedFrame_ = true;
    uint32_t randomState_ = 1;
};

}  // namespace qvapo
