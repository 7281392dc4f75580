#pragma once

#include "DSP/LumoDSP/Utility/GsSrc.h"

namespace qvapo {

/// The low-pass for an input rate. It is 3 dB down at about 20.8 kHz for 44.1, 48, 96 and 192 kHz; any other
/// rate gets that of 96 kHz. The first call computes the tables: make it outside the processing thread.
GsSrcTable gs_src_table_for(uint32_t inputRate);

}  // namespace qvapo
