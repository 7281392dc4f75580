#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "DSP/Primitives/BandTable.h"
#include "DSP/Primitives/Biquad.h"
#include "DSP/Primitives/Core.h"

namespace qvapo {

enum vocal_suppressor_param : uint32_t {
    VOCAL_ENABLE,             ///< 0 to 1; only 1 suppresses
    VOCAL_MID_GAIN_DB,        ///< -100 to 6, of L + R
    VOCAL_SIDE_GAIN_DB,       ///< -100 to 6, of L - R
    VOCAL_LOW_EDGE_HZ,        ///< 15 to 600; the centre's bass below it is kept
    VOCAL_HIGH_EDGE_HZ,       ///< 3000 to 20000; the centre's treble above it is kept
    VOCAL_ON_THRESHOLD_DB,    ///< -200 to 0; with a level callback, the level above which suppression starts
    VOCAL_HOLD_THRESHOLD_DB,  ///< -200 to 0; and the level above which it goes on
    VOCAL_RAMP_SECONDS,       ///< 0 to 5
    VOCAL_PARAM_COUNT
};

inline constexpr std::array<float, VOCAL_PARAM_COUNT> kVocalSuppressorDefaults{0,    -6,  -6,  100,
                                                                               8000, -20, -40, 0.1f};

inline constexpr uint32_t kVocalSuppressorBlock = 64;

/// Stores the level, in dB, of whatever is to replace the vocals.
using vocal_level_callback = void (*)(float* levelDb);

/// Takes the middle frequencies out of the centre of a stereo pair, where the lead vocal usually is. It
/// fades between the plain mid signal and one with only its bass and treble; the side signal is kept.
///
/// One thread at a time. Allocates nothing.
struct VocalSuppressorState {
    /// Of the filtered mid, the side and the plain mid signal.
    using Gains = std::array<float, 3>;

    struct Output {
        Gains target{};
        Gains current{};
        Gains step{};
    };

    struct Edge {
        dsp_biquad2_coefs coefs{};
        dsp_biquad2_state history{};
    };

    std::array<float, VOCAL_PARAM_COUNT> live{};
    std::array<float, VOCAL_PARAM_COUNT> pending{};
    uint32_t sampleRate = 0;
    uint32_t blockFrames = 0;

    Edge highPass;
    Edge lowPass;
    float midGain = 0;
    float sideGain = 0;

    vocal_level_callback readLevel = nullptr;
    bool active = false;
    uint32_t rampBlocks = 0;
    uint32_t rampBlocksLeft = 0;
    std::array<Output, 2> outputs{};
};

/// Returns to the default parameters, not suppressing. The filters keep their history. Blocks are at most
/// kVocalSuppressorBlock long. Without a callback, the suppression follows the enable alone.
void vocal_suppressor_init(VocalSuppressorState& state, const core_config& format,
                           vocal_level_callback readLevel = nullptr);

/// For a switch-on after a pause in the calls: silences the filters' histories, and has the suppression
/// fade in again from the plain mix, as it did the first time.
void vocal_suppressor_clear_history(VocalSuppressorState& state);

/// Takes effect with the next block.
core_status vocal_suppressor_set_param(VocalSuppressorState& state, uint32_t index, float value);

/// One block of positions 0 and 1, which must both be there.
void vocal_suppressor_process(VocalSuppressorState& state, const band_table& io);

/// Works out again what depends on the live parameters whose bits are set.
void vocal_suppressor_apply_params(VocalSuppressorState& state, uint32_t changedMask);

/// Starts the fade from the current gains to those of the state's `active` flag.
void vocal_suppressor_setup_ramp(VocalSuppressorState& state);

}  // namespace qvapo
