#pragma once

#include <array>
#include <cstdint>

#include "DSP/LumoDSP/VoiceCapture/AsrcFilters.h"
#include "DSP/Primitives/BandTable.h"
#include "DSP/Primitives/Core.h"

namespace qvapo {

enum asrc_param : uint32_t {
    ASRC_MODE,            ///< an asrc_mode
    ASRC_CHANNELS,        ///< 1 to 8
    ASRC_FIXED_RATIO,     ///< 0.25 to 4 input frames per output frame, for ASRC_MODE_FIXED
    ASRC_EXTRA_DISTANCE,  ///< 0 to 128 frames of ring kept free beyond one block's input
    ASRC_PARAM_COUNT
};

enum asrc_mode : int { ASRC_MODE_OFF, ASRC_MODE_COPY, ASRC_MODE_FIXED, ASRC_MODE_ADAPTIVE };

/// The ratios that a filter exists for, in input frames per output frame. The highest is excluded.
inline constexpr double kAsrcLowestRatio = 0.25;
inline constexpr double kAsrcRatioLimit = 3.1;

/// A position in a ring of the caller's.
struct AsrcRing {
    uint32_t position = 0;
    float* start = nullptr;
    uint32_t length = 0;

    void advance(uint32_t frames) {
        position += frames;
        if (position >= length)
            position %= length;
    }
};

using AsrcRings = std::array<AsrcRing, kChannelPositions>;

/// The rings are equally long, and longer than twice the input of a block plus the extra distance.
struct AsrcParams {
    int32_t channels = 0;
    AsrcRings rings{};
};

enum class AsrcFilter { Wide, Narrow, Decimating };
enum class AsrcTracking { Idle, Primed, Tracking };

/// The extremes that the controller has reached, for diagnosis.
struct AsrcStats {
    float minStep = 0;
    float maxStep = 0;
    float largestStepRatio = 0;
    int32_t minDeviation = 0;
    int32_t maxDeviation = 0;
    int32_t warmUpBlocks = 0;  ///< still to be left out
};

/// Converts between two rates that are not locked together. The caller writes the input of a block into
/// the rings, moves `write` on and sets `inputCount`; each call then makes one block of output. A PID
/// controller on the rings' fill steers the ratio, so that drift neither empties nor overfills them. Only
/// the decimating filter cannot follow it: that steps by whole frames.
///
/// One thread at a time. Allocates nothing while processing.
struct AsrcState {
    std::array<float, ASRC_PARAM_COUNT> live{};
    std::array<float, ASRC_PARAM_COUNT> pending{};
    uint32_t blockFrames = 0;
    uint32_t outputRate = 0;
    AsrcFilter filter = AsrcFilter::Wide;

    int32_t inputCount = 0;
    uint32_t ioPosition = 0;  ///< as last given to asrc_set_io_position()

    float nominalRatio = 0;  ///< input frames per output frame, as estimated
    float step = 0;          ///< the same, as steered and used
    AsrcTracking tracking = AsrcTracking::Idle;
    int32_t lastFill = 0;
    int32_t deviation = 0;  ///< of the fill from its target
    int32_t integral = 0;
    float phase = 0;  ///< the fraction of the read position
    float lastDeviation = 0;
    float smoothedCount = 0;

    AsrcRing write;  ///< its position holds for all channels
    AsrcRings read{};
    std::array<float, kChannelPositions> lastSamples{};
    AsrcStats stats;
};

/// Takes the output rate and the block size from `config`. Not for the processing thread.
void asrc_init(AsrcState& state, const core_config& config, const AsrcParams& params);

/// Takes effect with the next block, or with asrc_apply_params().
core_status asrc_set_param(AsrcState& state, uint32_t index, float value);
void asrc_apply_params(AsrcState& state);

/// One block into `io.out`. Until the input is tracked, from the third block on, the output fades away.
void asrc_process(AsrcState& state, const band_table& io);

/// For a writer that only reports where it is: sets the write position and the input count from that.
void asrc_set_io_position(AsrcState& state, uint32_t position);

// ---- The stages

/// False, with the filter unchanged, for a ratio that none serves.
bool asrc_select_filter(AsrcState& state, float ratio);

void asrc_track_drift(AsrcState& state, int32_t inputCount);
void asrc_reset_drift(AsrcState& state);

/// Fills the rings to their target: all but one block's input and the extra distance.
void asrc_set_read_positions(AsrcState& state);

void asrc_resample(AsrcState& state, const ChannelSet& outputs);
void asrc_copy_through(AsrcState& state, const ChannelSet& outputs);

void asrc_reset_stats(AsrcState& state);
void asrc_update_stats(AsrcState& state);

// ---- The kernels, for the wide, the narrow and the decimating filter. Each returns the phase reached.

float asrc_interpolate(const ChannelSet& outputs, AsrcRings& rings, const AsrcInterpolator& filter,
                       float phase, float step, uint32_t channels, uint32_t frames);
float asrc_interpolate_alt(const ChannelSet& outputs, AsrcRings& rings, const AsrcInterpolator& filter,
                           float phase, float step, uint32_t channels, uint32_t frames);
float asrc_decimate_integer(const ChannelSet& outputs, AsrcRings& rings, const AsrcDecimator& filter,
                            float step, uint32_t channels, uint32_t frames);

/// Copies frames from the position on, and returns the ring moved past them.
AsrcRing asrc_ring_read(float* target, AsrcRing ring, uint32_t frames);

}  // namespace qvapo
