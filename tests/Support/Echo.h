#pragma once

#include "Support/Signals.h"

namespace qvapo::test {

/// What a microphone hears of a loudspeaker in a small room: the direct sound after 30 ms, and a diffuse
/// tail of a tenth of its energy that falls by 60 dB in 120 ms. The whole is 10 dB down.
Signal roomEcho(Samples played, double sampleRate);

}  // namespace qvapo::test
