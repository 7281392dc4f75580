#pragma once

// The generic device's chains as its tables give them, at 48 kHz stereo, with every effect on. The
// settings alone are in Support/Chain/EveryEffect.h.

#include "Rows/Rows.h"

namespace qvapo::test {

/// Template 87, in a mode container.
Row genericPlaybackRow();

/// Template 86, in a global container.
Row genericGlobalRow();

/// Template 84, on a microphone whose echo canceller listens to a recording, with its delay search off.
Row genericCaptureRow();

}  // namespace qvapo::test
