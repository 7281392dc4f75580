#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "DSP/LumoDSP/VoiceEffects/FormantWarp.h"
#include "DSP/Primitives/BandTable.h"
#include "DSP/Primitives/Core.h"
#include "DSP/Primitives/Stft.h"

// The voice morph. It tracks the pitch of one channel and rebuilds each short-time spectrum harmonic by
// harmonic: every harmonic of the new pitch is a shifted copy of the band around that harmonic of the
// input which lies where the formant warp points. So the pitch and the envelope move independently.

namespace qvapo {

enum voice_fx_param : uint32_t {
    VOICE_FX_ENABLE,            ///< 0 to 1; 0 passes the audio through
    VOICE_FX_FORMANT_1_HZ,      ///< 200 to 800
    VOICE_FX_FORMANT_2_HZ,      ///< 800 to 1800
    VOICE_FX_FORMANT_3_HZ,      ///< 1600 to 2750
    VOICE_FX_PITCH_FACTOR,      ///< 0.25 to 4
    VOICE_FX_ENVELOPE_FACTOR,   ///< 0.4 to 2; above 1 moves the envelope down
    VOICE_FX_VARIABILITY,       ///< -1 to 5, as for intonationRatio()
    VOICE_FX_QUIVER_DEPTH,      ///< 0 to 0.2, at 6 Hz
    VOICE_FX_CONTOUR_DEPTH,     ///< 0 to 0.4, at 1.8 Hz
    VOICE_FX_DRY_LEVEL,         ///< 0 to 1; the dry signal is not delayed
    VOICE_FX_LOW_VOICE_SWITCH,  ///< 0 to 1; whether a low voice has a pitch factor of its own
    VOICE_FX_LOW_VOICE_FACTOR,  ///< 0 to 4; raised to 0.25 when the switch comes on
    VOICE_FX_PARAM_COUNT
};

inline constexpr size_t kVoiceFxMaxFrame = 2048;
inline constexpr size_t kVoiceFxMaxBins = kVoiceFxMaxFrame / 2;
inline constexpr size_t kVoiceFxHopsPerFrame = 4;

/// Frames of 40 to 80 ms, which resolve the harmonics of a low voice.
constexpr uint32_t voice_fx_frame_size(uint32_t sampleRate) {
    return sampleRate > 25000 ? 2048 : sampleRate > 12500 ? 1024 : 512;
}

constexpr uint32_t voice_fx_hop_size(uint32_t sampleRate) {
    return voice_fx_frame_size(sampleRate) / kVoiceFxHopsPerFrame;
}

/// A spectrum packed as in Fft.h.
template <class T>
struct VoiceFxSpectrumOf {
    T* re = nullptr;
    T* im = nullptr;
};
using VoiceFxSpectrum = VoiceFxSpectrumOf<float>;
using VoiceFxInputSpectrum = VoiceFxSpectrumOf<const float>;

struct VoiceFxConfig {
    const dsp_window* analysisWindow = &kCosineWindow2048;
    const dsp_window* synthesisWindow = &kCosineWindow2048;
    VoiceFxSpectrum spectrum;  ///< kVoiceFxMaxBins each; needed only within a call, so channels may share it
    size_t channel = 0;        ///< the position in a call's band_table
};

/// What is known about the pitch. Frequencies are in bins.
struct VoiceFxPitch {
    /// Enough for every harmonic of 50 Hz up to 12 kHz.
    using BandEdges = std::array<uint32_t, 512>;

    uint32_t firstBin = 0;  ///< the part of the spectrum that the search listens to
    uint32_t endBin = 0;
    float lowestCandidate = 0;
    float highestCandidate = 0;
    float averagingCoef = 0;

    float current = 0;   ///< 0 in an unvoiced frame
    float previous = 0;  ///< the last frame's own finding, which bridges one unvoiced frame
    float average = 0;
    float salience = 0;  ///< the best harmonic sum of the last search

    BandEdges bandEdges{};  ///< harmonic h has the bins from edge h - 1 up to, but without, edge h
    uint32_t edgeCount = 0;
};

/// One channel. It points into itself, so it must stay where it was initialised. One thread at a time;
/// nothing allocates.
struct VoiceFxState {
    std::array<float, VOICE_FX_PARAM_COUNT> live{};
    std::array<float, VOICE_FX_PARAM_COUNT> pending{};

    float sampleRate = 0;
    uint32_t frameSize = 0;
    uint32_t bins = 0;
    uint32_t hop = 0;

    FormantWarp warp;
    VoiceFxPitch pitch;

    float quiverStep = 0;  ///< the step and the phases are in half turns
    float quiverPhase = 0;
    float contourPhase = 0;

    /// The samples from the middle of the frame to the nearest pitch mark, of the input and of the output.
    float sourceClock = 0;
    float targetClock = 0;

    float smoothedPitchHz = 0;
    bool lowVoice = false;

    VoiceFxConfig config;
    uint32_t blockFrames = 0;
    uint32_t fill = 0;
    stft_frame_state analysis;
    stft_frame_state synthesis;

    using Ring = std::array<float, kVoiceFxMaxFrame / kVoiceFxHopsPerFrame*(kVoiceFxHopsPerFrame - 1)>;
    Ring analysisRing{};
    Ring synthesisRing{};

    /// The pitch search's magnitudes, and then the copy of a spectrum that is rebuilt in place.
    std::array<float, kVoiceFxMaxBins> workRe{};
    std::array<float, kVoiceFxMaxBins> workIm{};
};

/// Starts afresh, switched off and with neutral parameters. The block of `format` should be one hop.
void voice_fx_init(VoiceFxState& state, const core_config& format, const VoiceFxConfig& config);

/// Silences the frames in hand, of the input and of the output; what it knows of the pitch stays.
void voice_fx_clear_history(VoiceFxState& state);

/// Takes effect with the next hop.
core_status voice_fx_set_param(VoiceFxState& state, uint32_t index, float value);

/// One hop from `io.in` to `io.out`, which may be the same; the output is three hops late. While the dry
/// level is above 0, `io.out[1]` must be a spare buffer of one hop.
void voice_fx_process(VoiceFxState& state, const band_table& io);

// ---- The stages

/// All of the initialisation but the framing. The hop is a quarter of the frame for more than two
/// `hopsPerFrame`, else half of it.
void voice_fx_init_state(VoiceFxState& state, const core_config& format, uint32_t hopsPerFrame,
                         uint32_t frameSize);

core_status voice_fx_store_param(VoiceFxState& state, uint32_t index, float value);
void voice_fx_update_params(VoiceFxState& state);

/// Morphs one spectrum. `in` and `out` may share their arrays.
void voice_fx_process_frame(VoiceFxState& state, VoiceFxInputSpectrum in, VoiceFxSpectrum out);

/// Sets `state.pitch` up for the state's rate and framing.
void voice_fx_init_pitch(VoiceFxState& state);

/// Brings `state.pitch` up to date.
void voice_fx_estimate_pitch(VoiceFxInputSpectrum in, VoiceFxState& state);

struct VoiceFxFactors {
    float pitch;
    float envelope;
};

/// The factors for this frame. Moves the two modulators on.
VoiceFxFactors voice_fx_pitch_factors(VoiceFxState& state);

/// Builds `out` from `in`, which must be other arrays. Unvoiced frames, and the bins above the last band,
/// pass unchanged.
void voice_fx_shift_harmonics(VoiceFxSpectrum out, VoiceFxInputSpectrum in, VoiceFxState& state,
                              VoiceFxFactors factors);

// ---- Kernels

/// The roots of the magnitudes of n bins from `start` on. Returns their sum.
float voice_fx_magnitude_sum(float* out, VoiceFxInputSpectrum in, size_t start, size_t n);

/// out = in * scale - 1.
void voice_fx_scale_minus_one(float* out, const float* in, float scale, size_t n);

struct VoiceFxCandidate {
    uint32_t number = 0;  ///< counted from 1; 0 if no candidate has a positive sum
    float sum = 0;
};

/// Of the fundamentals from `start` on, ten for each whole bin up to `end`, the first whose harmonics have
/// the greatest sum. `magnitudes` holds n bins from `firstBin` on; `start` is above 0.
VoiceFxCandidate voice_fx_harmonic_search(const float* magnitudes, float start, float end, float step,
                                          uint32_t firstBin, uint32_t n);

/// The bins midway between the harmonics of `pitch`, up to the first one at or above `limit`. Returns the
/// index of the last edge.
uint32_t voice_fx_band_edges(VoiceFxPitch::BandEdges& edges, float pitch, float limit);

/// Copies the bins from `from` up to, but without, `to`.
void voice_fx_copy_range_pair(VoiceFxSpectrum out, VoiceFxInputSpectrum in, size_t from, size_t to);

/// Weights the bins of an n-point spectrum with the rising half of the window, and scales them by 2/n.
void voice_fx_window_spectrum(VoiceFxSpectrum spectrum, const dsp_window& window, size_t n, size_t stride);

}  // namespace qvapo
