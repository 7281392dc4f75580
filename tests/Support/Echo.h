#pragma once

#include "Support/Signals.h"

namespace qvapo::test {

/// What a microphone hears of a loudspeaker in a small room: the direct sound after 30 ms, and a diffuse
/// tail that falls by 60 dB in 120 ms and carries `tailEnergy` times the energy of the direct sound (a
/// tenth in a furnished room, about as much as the direct sound in a bare one). The whole is 10 dB down.
Signal roomEcho(Samples played, double sampleRate, double tailEnergy = 0.1);

}  // namespace qvapo::test
