#pragma once

#include <array>
#include <cstdint>

#include "DSP/Primitives/Core.h"
#include "DSP/Primitives/SplitSpectrum.h"
#include "DSP/Primitives/Stft.h"

namespace qvapo {

inline constexpr uint32_t kMicBeamMicrophones = 2;
inline constexpr uint32_t kMicBeamBins = 512;

enum micbeam_param : uint32_t { MICBEAM_ENABLE };

using MicBeamSpectrum = SplitSpectrum<kMicBeamBins>;

/// One complex factor per microphone and bin.
using MicBeamWeights = std::array<MicBeamSpectrum, kMicBeamMicrophones>;

struct MicBeamParams {
    uint32_t fftSize = 2 * kMicBeamBins;      ///< at most this; its half is a multiple of the block size
    const MicBeamWeights* weights = nullptr;  ///< must outlive the state
};

/// A filter-and-sum beam former for two microphones. The weights act as a circular filter on an
/// unwindowed frame of two hops, of which the newer one goes out; so with blocks of a whole hop nothing is
/// delayed. Only causal filters of at most a hop behave as linear ones.
///
/// One thread at a time. Allocates nothing. Points into itself, so it must not move after micbeam_init().
struct MicBeamState {
    struct Microphone {
        std::array<float, kMicBeamBins> gathered{};
        std::array<float, kMicBeamBins> previousHop{};
        stft_state analysis;
        MicBeamSpectrum spectrum;
    };

    bool enabled = false;
    float pendingEnable = 0;
    uint32_t channels = 0;
    uint32_t blockFrames = 0;
    uint32_t hop = 0;
    uint32_t gatheredFrames = 0;
    const MicBeamWeights* weights = nullptr;
    std::array<Microphone, kMicBeamMicrophones> microphones{};
    stft_state synthesis;
    std::array<float, kMicBeamBins> beam{};
};

/// Starts afresh, switched off.
void micbeam_init(MicBeamState& state, const core_config& config, const MicBeamParams& params);

/// Silences the hops in hand, of the microphones and of the beam.
void micbeam_clear_history(MicBeamState& state);

/// Takes effect with the next block. Any value below 1 is off.
core_status micbeam_set_param(MicBeamState& state, uint32_t index, float value);

/// One block: the beam goes to output 0, and silence to output 1. Off, or without a pair, it copies.
void micbeam_process(MicBeamState& state, const band_table& io);

}  // namespace qvapo
