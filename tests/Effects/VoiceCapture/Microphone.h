#pragma once

// What the tests of the microphone modules share.

#include <gtest/gtest.h>

#include "Module/Keys/VoiceCaptureKeys.h"
#include "Support/Chain/Chain.h"
#include "Support/LevelChange.h"

namespace qvapo::test {

inline constexpr uint32_t kVoiceRate = 16000;

constexpr size_t framesIn(double seconds, uint32_t rate = kVoiceRate) {
    return static_cast<size_t>(seconds * rate + 0.5);
}

/// The output of a mono chain in step with its input, for modules that delay by `moduleDelay`.
inline Signal runInStep(Chain& chain, const Signal& input, size_t moduleDelay) {
    return tail(chain.processAligned({joined(input, Signal(moduleDelay))})[0], input.size());
}

/// The level of `output` over that of `input`, between two times.
inline double changeDb(Samples output, Samples input, double fromSeconds, double toSeconds,
                       uint32_t rate = kVoiceRate) {
    return levelChangeDb(output, input, fromSeconds, toSeconds, rate);
}

/// `background` with a 1 kHz tone of amplitude 0.2 between two times.
inline Signal withBurst(const Signal& background, double fromSeconds, double toSeconds) {
    Signal burst = sine(1000, kVoiceRate, framesIn(toSeconds - fromSeconds), 0.2);
    burst.resize(background.size());
    return mixed(background, delayed(burst, framesIn(fromSeconds)));
}

}  // namespace qvapo::test
