#pragma once

#include "DSP/LumoDSP/VoiceCapture/MicBeamPlusState.h"
#include "DSP/Primitives/BandTable.h"

// The three stages that turn the beam former's analysis of a hop into gains on output 0, in their order.
// Together they give the beam gain to a bin that is coherent, on target and far from any interferer.

namespace qvapo {

/// Favours the bins whose phase is near the target's, and nearer to it than to any interferer's.
void micbeam_plus_update_target_mask(MicBeamPlusState& state);

/// Multiplies each bin by the sum of presence times mask over its five neighbours, so by up to 5.
void micbeam_plus_apply_presence_gain(const MicBeamPlusState& state, const band_table& io);

/// Passes the target's direction, and puts a null on each interferer outside the protection zone.
void micbeam_plus_apply_spatial_gain(MicBeamPlusState& state, const band_table& io);

/// Falls from 1 to 0.05 as the ratio of the target's error to an interferer's goes from 0 to 0.78.
float micbeam_plus_mask_curve(float ratio);

}  // namespace qvapo
