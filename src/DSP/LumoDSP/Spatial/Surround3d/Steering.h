#pragma once

#include "DSP/LumoDSP/Spatial/Surround3d/Bands.h"

// Where the direct sound of each band goes. What a pair holds in phase is panned across the pair and the
// speakers between them; what the front pair holds in anti-phase is taken for matrix-encoded surround.

namespace qvapo {

/// The speakers that one pair of channels is steered to.
enum surround3d_steer_layout : uint32_t {
    SURROUND3D_REAR_UNSTEERED = 4,
    SURROUND3D_REAR_TO_THREE,  ///< with one speaker between
    SURROUND3D_REAR_TO_FOUR,   ///< with two between
    SURROUND3D_FRONT_TO_FIVE,
    SURROUND3D_FRONT_TO_SIX,    ///< with a back centre
    SURROUND3D_FRONT_TO_SEVEN,  ///< with a second surround pair
};

constexpr size_t surround3d_speaker_count(surround3d_steer_layout layout) { return layout - 2; }

/// The steering has a row of gains for each speaker.
enum surround3d_row : size_t {
    SURROUND3D_ROW_LEFT,
    SURROUND3D_ROW_RIGHT,
    SURROUND3D_ROW_CENTRE,
    SURROUND3D_ROW_SURROUND_LEFT,
    SURROUND3D_ROW_SURROUND_RIGHT,
    SURROUND3D_ROW_BACK_LEFT,  ///< or the back centre
    SURROUND3D_ROW_BACK_RIGHT,
    SURROUND3D_ROW_COUNT,

    // The speakers between a rear pair.
    SURROUND3D_ROW_INNER_LEFT = SURROUND3D_ROW_CENTRE,  ///< or the only one
    SURROUND3D_ROW_INNER_RIGHT,
};

using surround3d_row_gains = std::array<float, SURROUND3D_ROW_COUNT>;
using surround3d_rows = std::array<surround3d_band_row, SURROUND3D_ROW_COUNT>;

/// The weights with which the left and the right channel make up a matrix-encoded surround, and a back,
/// channel.
inline constexpr float kSurround3dSurroundNear = 0.875f;
inline constexpr float kSurround3dSurroundFar = 0.485f;
inline constexpr float kSurround3dBackNear = 0.78578436f;
inline constexpr float kSurround3dBackFar = 0.6189298f;

/// Centre extraction fades out as the louder side's share of the amplitude rises from `lo` to `hi`.
struct surround3d_window {
    float hi;
    float lo;
};

struct surround3d_steering {
    surround3d_steer_layout layout;
    float centreAmount;
    float surroundAmount;
    const surround3d_band_row* centreCurve;  ///< scales the centre amount of in-phase sound; may be null
    surround3d_window window;
};

/// The gains for sound in quadrature, which has no direction and is spread over all speakers.
surround3d_row_gains surround3d_kernel_weights(surround3d_steer_layout layout);

/// The left, right and centre gains for in-phase sound. `left` and `right` are amplitudes of unit power.
surround3d_row_gains surround3d_kernel_centre_weights(float left, float right, float amount,
                                                      surround3d_window window);

/// The gains for anti-phase sound; the centre gets none.
surround3d_row_gains surround3d_kernel_steer_weights(float left, float right, surround3d_steer_layout layout);

void surround3d_kernel_steer(surround3d_rows& rows, const surround3d_pair_analysis& pair, size_t bandCount,
                             const surround3d_steering& steering);

void surround3d_kernel_smooth_rows(surround3d_rows& smoothed, const surround3d_rows& latest, size_t bandCount,
                                   surround3d_steer_layout layout);

}  // namespace qvapo
