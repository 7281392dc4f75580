#pragma once

#include "DSP/LumoDSP/Spatial/Surround3d/Steering.h"
#include "DSP/Primitives/Stft.h"

namespace qvapo {

enum surround3d_kernel_param : uint32_t {
    SURROUND3D_KERNEL_ON,
    SURROUND3D_KERNEL_LEVEL,
    SURROUND3D_KERNEL_CENTRE_AMOUNT,
    SURROUND3D_KERNEL_OUT_LAYOUT,  ///< 0 to 12; only the layout given at initialisation has an effect
    SURROUND3D_KERNEL_PARAM_COUNT,
};

/// The kernel's outputs, of which the short mode has the first five. Each right one follows its left.
enum surround3d_kernel_output : size_t {
    SURROUND3D_FRONT_LEFT,
    SURROUND3D_FRONT_RIGHT,
    SURROUND3D_CENTRE,
    SURROUND3D_SURROUND_LEFT,
    SURROUND3D_SURROUND_RIGHT,
    SURROUND3D_AMBIENCE_LEFT,  ///< of the front pair
    SURROUND3D_AMBIENCE_RIGHT,
    SURROUND3D_REAR_AMBIENCE_LEFT,  ///< from here on: silent for five speakers or fewer
    SURROUND3D_REAR_AMBIENCE_RIGHT,
    SURROUND3D_BACK_LEFT,  ///< or the back centre
    SURROUND3D_BACK_RIGHT,
    SURROUND3D_OUTPUT_COUNT,
};

/// One block of each channel. The inputs are read before any output is written.
struct surround3d_kernel_io {
    std::array<const float*, 4> in;  ///< front left and right, rear left and right
    std::array<float*, SURROUND3D_OUTPUT_COUNT> out;
};

/// How a pair's ambience is divided between the pair itself and its ambience outputs.
struct surround3d_ambience_split {
    float direct = 0.0f;      ///< the gain of the pair's direct sound
    float kept = 0.0f;        ///< that of the ambience that stays ...
    float keptCut = 0.0f;     ///< ... less this, times the treble curve
    float sent = 0.0f;        ///< that of the ambience that leaves, times the treble curve
    float sentSignal = 0.0f;  ///< that of the whole signal, which leaves with it
};

/// What the effect level stands for.
struct surround3d_kernel_levels {
    float surroundAmount = 0.0f;  ///< how far anti-phase sound is steered
    float unseparated = 0.0f;     ///< how far the whole signal is sent in place of its ambience
    float frontShare = 0.0f;      ///< of the front ambience's power, what is sent
    float frontBoost = 0.0f;
    float rearBoost = 0.0f;
};

/// Derives up to eleven channels from a front and a rear pair, band by band: it tells direct sound from
/// ambience, and steers the former by its direction. Processing thread.
///
/// A period's work is cut into eight phases that are spread over its blocks, so that every block costs about
/// the same. All outputs are released together after the last phase; see surround3d_kernel_latency().
struct surround3d_kernel_state {
    static constexpr uint32_t kPhases = 8;

    struct input_channel {
        surround3d::Block samples{};
        surround3d::Block history{};
        stft_state stft;
        surround3d_spectrum spectrum;
    };

    struct input_pair {
        std::array<input_channel, 2> channel{};
        surround3d_steer_layout layout = SURROUND3D_REAR_UNSTEERED;
        surround3d_pair_analysis analysis;
        surround3d_rows steering{};  ///< smoothed
        surround3d_ambience_split split;
    };

    struct output_channel {
        std::array<surround3d::Block, 2> hops{};  ///< one is played while the other is made
        surround3d::Block overlap{};
        stft_state istft;
    };

    surround3d::Params<SURROUND3D_KERNEL_PARAM_COUNT> params;
    surround3d_mode mode = SURROUND3D_MODE_LONG;
    size_t blockFrames = 0;
    size_t period = 0;

    surround3d_bands bands;
    surround3d_band_row bassCurve{};    ///< leaves some of the bass out of the centre
    surround3d_band_row trebleCurve{};  ///< leaves some of the ambience's treble where it was
    float ambienceRise = 0.0f;
    float ambienceFall = 0.0f;

    surround3d::LevelTable frontShareTable{};
    surround3d::LevelTable frontBoostDbTable{};
    float rearShare = 0.0f;
    surround3d_kernel_levels levels;

    uint32_t phase = kPhases;  ///< kPhases while the period's work is done
    size_t writePosition = 0;
    size_t readPosition = 0;
    size_t playingHop = 0;

    input_pair front;
    input_pair rear;
    std::array<output_channel, SURROUND3D_OUTPUT_COUNT> outputs{};

    surround3d_rows latestSteering{};
    surround3d_bin_gains binGains{};
    surround3d_spectrum synthesis;
};

/// A period to gather the input and one for the overlap, and then the blocks that the phases take.
constexpr size_t surround3d_kernel_latency(size_t period, size_t blockFrames) {
    return 3 * period - 2 * blockFrames;
}

/// Starts from silence. The switch and the level keep their values.
void surround3d_upmix_kernel_init(surround3d_kernel_state& state, const core_config& format,
                                  surround3d_mode mode);

/// Takes effect in the next period.
core_status surround3d_kernel_set_param(surround3d_kernel_state& state, uint32_t index, float value);

void surround3d_upmix_kernel(surround3d_kernel_state& state, const surround3d_kernel_io& io);

}  // namespace qvapo
