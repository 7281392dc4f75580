#pragma once

// Settings that switch on every effect that a shipped chain can hold, each doing real work.
//
//     Settings settings = everyPlaybackEffect();
//     const auto folder = addSpeakerTuning(settings);
//     Chain chain({}, stereo(48000), settings);

#include <memory>

#include "Support/Chain/Chain.h"

namespace qvapo::test {

/// The speaker equaliser also needs `addSpeakerTuning`.
Settings everyPlaybackEffect();

/// The echo cancellers also need something to listen to: see RecordedReference.h.
Settings everyCaptureEffect();

/// Writes a tuning file for the speaker equaliser and names it in the settings. The file lasts as long as
/// the result.
std::shared_ptr<void> addSpeakerTuning(Settings& settings);

/// The settings, and a gain other than 0 for each of `bands` bands.
Settings withGains(Settings settings, const KeyFamily& gains, uint32_t firstId, uint32_t bands);

/// The multiband equaliser with no band at 0.
Settings everyMultibandEqBand();

}  // namespace qvapo::test
