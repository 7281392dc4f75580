#pragma once

#include <cstdint>

namespace qvapo {

inline constexpr uint32_t kMaxVoiceFftSize = 1024;
inline constexpr uint32_t kMaxVoiceHop = kMaxVoiceFftSize / 2;

/// The frame of the voice spectra at a sample rate. The hop, and the count of bins, is half of it.
constexpr uint32_t voiceFftSize(uint32_t sampleRate) { return sampleRate < 16000 ? 512 : kMaxVoiceFftSize; }

}  // namespace qvapo
