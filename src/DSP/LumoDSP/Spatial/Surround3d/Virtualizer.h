#pragma once

#include "DSP/LumoDSP/Spatial/Surround3d/Crossfeed.h"
#include "DSP/LumoDSP/Spatial/Surround3d/Filters.h"
#include "DSP/LumoDSP/Spatial/Surround3d/Room.h"

namespace qvapo {

/// Parameters run from 0 to 1 unless a range is given.
enum surround3d_virt_param : uint32_t {
    SURROUND3D_VIRT_ON,
    SURROUND3D_VIRT_FOLD,           ///< the input has not been upmixed: only fold it into the output layout
    SURROUND3D_VIRT_IN_LAYOUT,      ///< 1 to 17
    SURROUND3D_VIRT_OUT_LAYOUT,     ///< 0 to 12
    SURROUND3D_VIRT_ANGLE_DEGREES,  ///< 30 to 60: where the front speakers stand, on headphones
    SURROUND3D_VIRT_FRONT_AMOUNT,
    SURROUND3D_VIRT_SURROUND_AMOUNT,  ///< also that of the centre and of the room
    SURROUND3D_VIRT_ROOM_START,       ///< stored only: the room's gain always sets out from 1
    SURROUND3D_VIRT_PARAM_COUNT,

    SURROUND3D_VIRT_XFEED = SURROUND3D_VIRT_PARAM_COUNT,  ///< plus the index of a cross-feed parameter
};

/// Renders the upmix for the output: as virtual speakers over headphones or over two real ones, and by plain
/// routing for larger layouts. The centre stays in its own channel, for the leveller. Processing thread.
struct surround3d_virt_state {
    struct fir {
        const surround3d_fir_taps* taps = nullptr;
        surround3d::History<kSurround3dMaxTaps> history;
    };

    /// Filters a mirrored pair as sum and difference, which takes two filters in place of four.
    struct fir_pair {
        fir sum;
        fir difference;
    };

    /// On headphones each extra channel reaches its own ear at once, and the other one round the head.
    struct extra_path {
        surround3d::Delay<31> delay;
        dsp_biquad_state direct;
        dsp_biquad_state delayed;
    };

    surround3d::Params<SURROUND3D_VIRT_PARAM_COUNT> params;
    size_t blockFrames = 0;
    size_t upperBands = 0;
    const surround3d_filters* filters = nullptr;

    std::array<std::array<float, kChannelPositions>, kChannelPositions> fold{};  ///< [output][input]
    surround3d_xfeed_state crossfeed;

    fir_pair front;
    fir_pair surround;
    fir_pair side;

    // Headphones only
    surround3d_pair_taps frontTaps;
    float upperBandGain = 1.0f;
    fir centre;
    fir backCentre;
    std::array<extra_path, 2> extraPaths{};
    surround3d_room_state room;
    std::array<surround3d::Block, 2> roomSignal{};
    float roomGain = 1.0f;

    // Speakers only
    fir_pair extra;
    dsp_biquad2_state backCentreTone{};
    surround3d::Delay<113> backCentreDelay;

    std::array<surround3d::Block, 3> scratch{};
};

/// Starts from silence, folding. The switch and the two amounts keep their values. For the first call of
/// the process, see surround3d_filters_for().
void surround3d_virt_configure(surround3d_virt_state& state, const core_config& format);

/// Takes effect at the next block.
core_status surround3d_virt_set_param(surround3d_virt_state& state, uint32_t index, float value);

/// Sets the angle and the amounts for an effect level. `coupling` receives how much of a centre the upmix
/// should extract, so that widening the front leaves it in place.
void surround3d_virt_map_param(surround3d_virt_state& state, float& coupling, uint32_t outLayout,
                               float level);

/// One block, of a multiple of 16 frames. An output may share memory with the input of the same position.
void surround3d_virt_process(surround3d_virt_state& state, const band_table& io);

}  // namespace qvapo
