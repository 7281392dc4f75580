#pragma once

// Bass is collected with headroom, so that several full-scale channels fit into the sum.

namespace qvapo {

inline constexpr float kLfeInputGain = 0.5623413f;       ///< -5 dB: the LFE channel plays 10 dB louder
inline constexpr float kSmallSpeakerGain = 0.17782794f;  ///< -15 dB
inline constexpr float kBassOutputGain = 3.3496544f;     ///< +10.5 dB, into each full-range speaker

}  // namespace qvapo
