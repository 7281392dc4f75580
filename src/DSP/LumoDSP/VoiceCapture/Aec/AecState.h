#pragma once

// The state of the echo canceller, which its signal path (Aec.h) and its control (AecAdaptation.h) share.

#include <array>

#include "DSP/LumoDSP/VoiceCapture/Aec/AecEchoSynthesis.h"
#include "DSP/LumoDSP/VoiceCapture/Aec/AecPostFilter.h"
#include "DSP/LumoDSP/VoiceCapture/Aec/AecResidual.h"
#include "DSP/LumoDSP/VoiceCapture/Aec/AecRing.h"
#include "DSP/LumoDSP/VoiceCapture/NoiseReduction.h"
#include "DSP/Primitives/Stft.h"

namespace qvapo {

/// Of microphones, and of references.
inline constexpr size_t kAecChannels = 2;
inline constexpr size_t kAecBands = 26;

/// In samples: 256 ms at 48 kHz, and the range of the tracking.
inline constexpr int kAecMaxReferenceDelay = 12847;

/// The edges of the bands in Hz. Bins below the first never adapt.
inline constexpr std::array<float, kAecBands + 1> AEC_BAND_FREQUENCIES{
    40,   170,  300,  450,  600,  800,  1000,  1250,  1500,  2000,  2500,  3000,  3500, 4000,
    4500, 5000, 6000, 7000, 8000, 9000, 10000, 12000, 14000, 16000, 18000, 20000, 24000};

enum aec_param : uint32_t {
    AEC_MODE,               ///< one of the AEC_MODE_ values
    AEC_FINE_DELAY_MS,      ///< added to the next
    AEC_DELAY_MS,           ///< of the references; whole milliseconds count
    AEC_STEP_SCALE,         ///< the speed of adaptation
    AEC_POST_FILTER,        ///< a switch
    AEC_POST_THRESHOLD_DB,  ///< more removes more echo, and more of the near end
    AEC_NOISE_REDUCTION,    ///< a switch
    AEC_NOISE_STRENGTH,
    AEC_DELAY_TRACKING,  ///< a switch
    AEC_POST_FLOOR_DB,
    AEC_MICROPHONES,
    AEC_RESIDUAL_SUPPRESSION,  ///< the switch of ducking and gate

    // The tuning of the control.
    AEC_COHERENT_BAND,          ///< the coherence above which a band counts as echo
    AEC_LEVEL_TIME_MS,          ///< smoothing of the reference's band levels,
    AEC_POWER_TIME_MS,          ///< of band powers and cross sums,
    AEC_COHERENCE_TIME_MS,      ///< and of a rising mean coherence
    AEC_DOUBLE_TALK_COHERENCE,  ///< a mean coherence up to this is double talk
    AEC_WEAK_BAND_COHERENCE,    ///< above this mean coherence even incoherent bands adapt
    AEC_DOUBLE_TALK_HOLD_S,
    AEC_FULL_STEP_COHERENCE,  ///< band coherences above which these steps are taken
    AEC_HALF_STEP_COHERENCE,
    AEC_TENTH_STEP_COHERENCE,
    AEC_POST_FALL,
    AEC_POST_RISE,
    AEC_PARAM_COUNT,

    // Only to be read.
    AEC_DOUBLE_TALK = AEC_PARAM_COUNT,
    AEC_SUPPRESSING,
};

inline constexpr float AEC_MODE_PASS = 0;  ///< adapts, but passes the microphone
inline constexpr float AEC_MODE_CANCEL = 1;
inline constexpr float AEC_MODE_RESET = 2;    ///< a command: forgets the echo path; the mode stays
inline constexpr float AEC_MODE_MONITOR = 3;  ///< cancels, but puts out the delayed references

/// The parameters from AEC_COHERENT_BAND on.
inline constexpr std::array<float, AEC_PARAM_COUNT - AEC_COHERENT_BAND> kAecDefaultTuning{
    0.85f, 70, 55, 65, 0.7f, 0.75f, 0.08f, 0.5f, 0.45f, 0.45f, 0.92f, 0.3f};

enum class AecMode {
    Passing,
    Flushing,  ///< for the one hop in which the echo estimate fades out
    Cancelling,
};

using AecBandValues = std::array<float, kAecBands>;

struct AecBands {
    size_t count = 0;
    std::array<uint32_t, kAecBands + 1> edges{};  ///< band b is bins edges[b] to edges[b + 1] - 1
    AecBandValues inverseWidths{};

    // The bands that start at these frequencies. The control listens between them, where loudspeakers
    // are linear and speech is strong.
    size_t at600Hz = 0;
    size_t at1500Hz = 0;
    size_t at2500Hz = 0;

    // The bins, both included, whose phase slope gives the lag of the echo.
    size_t firstLagBin = 0;
    size_t lastLagBin = 0;
    float samplesPerQuarterTurn = 0;

    size_t width(size_t band) const { return edges[band + 1] - edges[band]; }
};

/// One-pole coefficients at the hop rate.
struct AecSmoothing {
    float level = 0;
    float power = 0;
    float coherence = 0;
    float lag = 0;
    float echoRatio = 0;
    float returnLoss = 0;
};

/// The way from one loudspeaker to one microphone.
struct AecPath {
    AecSpectrum filter;
    AecBandValues crossRe{};
    AecBandValues crossIm{};
    AecBandValues coherence{};
    float meanCoherence = 0;  ///< from 600 to 1500 Hz
    float echoRatio = 0;      ///< the microphone's amplitude over the estimate's, in coherent bands
    float lagOffset = 0;      ///< samples by which the echo lies behind its place in the filter
};

struct AecReference {
    /// A hop is written before one is read, so the ring is that much longer than the longest delay.
    std::array<float, kAecMaxReferenceDelay + kAecMaxHop> delayMemory{};
    aec_ring delayLine;
    int delay = 0;  ///< in samples

    std::array<float, 3 * kAecMaxHop> analysisMemory{};
    stft_frame_state analysis;
    AecSpectrum spectrum;

    AecBandValues power{};
    AecBandValues level{};  ///< the RMS of the bins' powers, which a tone raises more than it does `power`
};

struct AecMicrophone {
    /// The previous hop, at the read position, and the current one.
    std::array<float, 2 * kAecMaxHop> recentMemory{};
    aec_ring recent;

    std::array<float, 3 * kAecMaxHop> analysisMemory{};
    stft_frame_state analysis;
    aec_frame synthesis;

    std::array<AecPath, kAecChannels> paths;  ///< by reference
    AecBandValues power{};
    float speechEnergy = 0;  ///< of the last frame, from 600 to 2500 Hz
    float returnLoss = 0;    ///< the microphone's amplitude over the error's, in that range
    bool doubleTalk = false;
    bool doubleTalkInFrame = false;  ///< in either hop of the output frame
    uint32_t holdHopsLeft = 0;

    AecResidual residual;
    std::array<float, 2 * kAecMaxHop> cleaned{};  ///< the two hops of the output frame
    std::array<float, 2 * kAecMaxHop> outputMemory{};
    stft_state outputAnalysis;
    NoiseReductionState noiseReduction;
    AecPostFilterState postFilter;
};

/// Removes the echo of up to two loudspeaker signals from up to two microphones. Each path is modelled
/// by one complex coefficient per bin, so it covers at most half a frame after the reference delay; the
/// post-filter and the residual suppression take care of the room's tail.
///
/// One thread at a time. Allocates nothing. It points into itself, so it stays where it was initialised.
struct AecState {
    std::array<float, AEC_PARAM_COUNT> live{};
    std::array<float, AEC_PARAM_COUNT> pending{};

    uint32_t sampleRate = 0;
    size_t blockFrames = 0;
    size_t fftSize = 0;
    size_t referenceCount = 0;
    AecBands bands;
    AecSmoothing smoothing;
    float stepSize = 0;
    uint32_t holdHops = 0;

    AecMode mode = AecMode::Passing;
    bool suppressing = false;  ///< whether ducking or gate acted in the last block
    uint32_t hopsSinceMove = 0;

    std::array<AecReference, kAecChannels> references;
    std::array<AecMicrophone, kAecChannels> microphones;

    // What one microphone needs during one hop.
    AecSpectrum work;
    AecSpectrum echoSpectrum;
    std::array<float, kAecMaxHop> hopSamples{};
    std::array<float, 2 * kAecMaxHop> gradient{};

    size_t bins() const { return fftSize / 2; }
    size_t hop() const { return fftSize / 4; }
    float hopRate() const { return static_cast<float>(sampleRate) / static_cast<float>(hop()); }
    size_t microphoneCount() const { return static_cast<size_t>(live[AEC_MICROPHONES]); }
};

}  // namespace qvapo
