#pragma once

#include <array>

#include "DSP/LumoDSP/VoiceCapture/NoiseReduction.h"
#include "DSP/LumoDSP/VoiceCapture/VoiceFraming.h"
#include "DSP/Primitives/ChannelLayout.h"
#include "DSP/Primitives/Stft.h"

namespace qvapo {

/// The spectral noise reducer for up to eight channels of time samples, with an analysis and a synthesis
/// of its own. The output is one frame late: a hop is collected, and the overlap takes another.
///
/// One thread at a time. Allocates nothing, and must not move once it is initialised.
struct TdNoiseReductionState {
    using Hop = std::array<float, kMaxVoiceHop>;

    struct Channel {
        NoiseReductionState reducer;
        stft_state analysis;
        stft_state synthesis;
        Hop history{};
        Hop overlap{};
        Hop samples{};  ///< new input up to `filled`, cleaned output from there on
    };

    std::array<Channel, kChannelPositions> channels{};
    Hop re{}, im{};
    const dsp_channel_layout* layout = nullptr;
    uint32_t blockFrames = 0;
    uint32_t hop = 0;
    uint32_t filled = 0;
};

/// The block must divide the hop. On a running state, with the same frame size, this restarts the
/// noise estimates without a gap in the audio.
void td_noise_reduction_init(TdNoiseReductionState& state, const core_config& config, uint32_t fftSize,
                             TickClock clock = nullptr);

/// The parameters are those of the spectral core, for all channels alike.
core_status td_noise_reduction_set_param(TdNoiseReductionState& state, uint32_t index, float value);

/// Silences the audio that it holds, the frame in hand and the overlaps; the noise estimates stay.
void td_noise_reduction_clear_history(TdNoiseReductionState& state);

/// One block of the layout's channels, skipping absent ones. Silences the upper bands, which it cannot
/// clean. Switched off, it copies everything, without the delay.
void td_noise_reduction_process(TdNoiseReductionState& state, const band_table& io);

}  // namespace qvapo
