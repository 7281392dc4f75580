#pragma once

#include <array>
#include <cstdint>

#include "DSP/Primitives/BandTable.h"
#include "DSP/Primitives/Core.h"
#include "DSP/Primitives/Stft.h"

namespace qvapo {

enum speaker_eq_param : uint32_t {
    SPEAKER_EQ_ENABLE,     ///< 0 to 1; switches at the next block, without a fade
    SPEAKER_EQ_BYPASS_DB,  ///< -12 to 0: the level while off, to match the loudness while on
};

inline constexpr size_t kSpeakerEqChannels = 2;
inline constexpr size_t kSpeakerEqMaxBins = 512;

/// The responses of the left and the right speaker, packed as in Fft.h. They stay the caller's.
struct speaker_eq_filters {
    uint32_t fftSize = 0;  ///< 2, 4 or 8 blocks, and 1024 at most
    std::array<const float*, kSpeakerEqChannels> responseRe{};
    std::array<const float*, kSpeakerEqChannels> responseIm{};
};

/// Corrects the front pair by overlap-save convolution, which is exact for responses of up to N/2 + 1 taps.
/// While on, it delays the other positions by the convolution's latency, so that every speaker stays in step
/// with a pair whose responses have no delay of their own.
///
/// The delay is a hop (N/2) less one block. With four blocks to a hop it is a whole hop: each block then
/// does one of the four transforms, which evens out the load.
///
/// Transforms and delay lines point into the state: do not move it after initialisation.
struct speaker_eq_state {
    static constexpr size_t kLongestBandDelay = 768;

    using Hop = std::array<float, kSpeakerEqMaxBins>;

    struct parameters {
        float enable = 0.0f;
        float levelDb = 0.0f;

        bool operator==(const parameters&) const = default;
    };
    parameters live;
    parameters pending;  ///< taken over at the next block
    float bypassGain = 1.0f;

    speaker_eq_filters filters;
    uint32_t blockFrames = 0;
    uint32_t blocksPerHop = 0;
    uint32_t inversePhase = 0;  ///< blocks from a forward transform to its inverse

    struct channel {
        uint32_t blockCounter = 0;
        stft_state forward;
        stft_state inverse;
        Hop input{};
        Hop history{};
        Hop output{};
    };
    std::array<channel, kSpeakerEqChannels> channels;

    /// The channels take turns with one spectrum.
    Hop workRe{};
    Hop workIm{};

    /// The main band of the positions after the pair.
    std::array<dsp_delay_line, kChannelPositions - kSpeakerEqChannels> otherDelay{};
    std::array<Hop, kChannelPositions - kSpeakerEqChannels> otherDelayStorage{};

    /// The upper bands of every position.
    std::array<dsp_delay_line, kChannelPositions * kUpperBands> bandDelay{};
    std::array<std::array<float, kLongestBandDelay>, kChannelPositions * kUpperBands> bandDelayStorage{};
};

/// Takes the block length from `config`. On a running stream, responses of the same size go on from the
/// audio buffered; another size or block length changes the delay, and every position starts from silence.
void speaker_eq_init(speaker_eq_state& state, const core_config& config, const speaker_eq_filters& filters);

core_status speaker_eq_set_param(speaker_eq_state& state, uint32_t index, float value);

/// Processes one block of positions 0 and 1; delays their upper bands, and while on the other positions.
void speaker_eq_process(speaker_eq_state& state, const band_table& io);

}  // namespace qvapo
