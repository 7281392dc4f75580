#pragma once

#include "DSP/LumoDSP/Spatial/Surround3d/RearDiffuser.h"
#include "DSP/LumoDSP/Spatial/Surround3d/UpmixKernel.h"
#include "DSP/Primitives/Biquad.h"

namespace qvapo {

/// Parameters run from 0 to 1 unless a range is given.
enum surround3d_upmix_param : uint32_t {
    SURROUND3D_UPMIX_ON,
    SURROUND3D_UPMIX_LEVEL,
    SURROUND3D_UPMIX_LEVELLER_COUPLING,  ///< the centre that the leveller's centre emphasis needs
    SURROUND3D_UPMIX_CENTRE_FLOOR,       ///< the centre that the virtualizer needs
    SURROUND3D_UPMIX_IN_LAYOUT,          ///< 1 to 12
    SURROUND3D_UPMIX_OUT_LAYOUT,  ///< 0 to 12; the routing follows with the input layout, the kernel never
    SURROUND3D_UPMIX_PARAM_COUNT,

    // These can only be read: the rest of the move from front to rear, which comes after the leveller.
    SURROUND3D_UPMIX_FRONT_GAIN = SURROUND3D_UPMIX_PARAM_COUNT,
    SURROUND3D_UPMIX_SURROUND_GAIN,
};

/// Spreads the input over the channels that the virtualizer takes. The front and the surround pair go through
/// the kernel; the input's other channels wait for it in delay lines. Processing thread.
struct surround3d_upmix_state {
    using compensation = surround3d::Delay<surround3d_kernel_latency(surround3d::kMaxPeriod, 64)>;

    /// What is routed: the kernel's outputs, and then these.
    enum signal : size_t {
        kCentreToBack = SURROUND3D_OUTPUT_COUNT,  ///< with the input's back centre
        kInputBackLeft,                           ///< of an input that also has a side pair
        kInputBackRight,
        kInputCentre,
        kSignalCount,
    };

    /// The gain of each signal in one output position.
    using route = std::array<float, kSignalCount>;

    /// At the highest levels the whole image moves to the rear.
    struct level_gains {
        float front = 0.0f;  ///< before the kernel
        float frontToRear = 0.0f;
        float centre = 0.0f;
        float centreToBack = 0.0f;
        float lateFront = 0.0f;  ///< after it
        float lateFrontToRear = 0.0f;
    };

    surround3d::Params<SURROUND3D_UPMIX_PARAM_COUNT> params;
    surround3d_kernel_state kernel;
    surround3d_rear_state diffuser;

    surround3d_mode mode = SURROUND3D_MODE_LONG;
    size_t blockFrames = 0;
    size_t upperBands = 0;
    const dsp_channel_layout* input = nullptr;

    bool rendersCentre = false;  ///< with a speaker of its own, real or virtual
    float centreGain = 1.0f;
    float narrowOutputGain = 1.0f;
    level_gains gains;
    dsp_biquad2_coefs presence{};
    dsp_biquad2_state presenceState{};

    compensation centreDelay;
    compensation centreToBackDelay;
    compensation lfeDelay;
    std::array<compensation, 2> backDelays{};
    std::array<std::array<compensation, 2>, kUpperBands> bandDelays{};

    std::array<route, surround3d::kExtraR + 1 - surround3d::kBL> routes{};  ///< from back left on
    std::array<surround3d::Block, kSignalCount> signals{};
};

/// Starts from silence. The switch, the level and the leveller coupling keep their values.
void surround3d_upmix_configure(surround3d_upmix_state& state, const core_config& format,
                                surround3d_mode mode);

/// Takes effect at the next block.
core_status surround3d_upmix_set_param(surround3d_upmix_state& state, uint32_t index, float value);
core_status surround3d_upmix_get_param(float& value, const surround3d_upmix_state& state, uint32_t index);

/// One block, from the eight input positions to the eleven output positions (six in the short mode). Any
/// output but the LFE may share memory with any input. Upper bands are folded to their front pair.
void surround3d_upmix_process(surround3d_upmix_state& state, const band_table& io);

}  // namespace qvapo
