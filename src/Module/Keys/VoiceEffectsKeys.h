#pragma once

// The settings of the reverb, the voice effects and the vocal suppressor.

#include "Module/Keys/Key.h"

namespace qvapo {

/// The reverb's parameters; 0 is its switch (bool).
inline constexpr KeyFamily PKEY_QV_Reverb_1{"{90B7F7E6-7DA2-4564-9858-91957A70B552}"};

/// The pitch shifter's parameters; 99 is its switch (bool).
inline constexpr KeyFamily PKEY_QV_PitchShift_1{"{12C98F26-05CD-458C-829E-219E482FAD8E}"};

/// A switch that no module reads; it only brings in the look-ahead limiter.
inline constexpr Key<bool> PKEY_QV_PropMgr99{"{5FA7CE37-243F-417B-B503-AF4633DA5799}", 99};

}  // namespace qvapo
