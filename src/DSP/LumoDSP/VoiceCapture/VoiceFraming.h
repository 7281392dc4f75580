#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qvapo {

inline constexpr uint32_t kMaxVoiceFftSize = 1024;
inline constexpr uint32_t kMaxVoiceHop = kMaxVoiceFftSize / 2;

/// The frame of the voice spectra at a sample rate. The hop, and the count of bins, is half of it.
constexpr uint32_t voiceFftSize(uint32_t sampleRate) { return sampleRate < 16000 ? 512 : kMaxVoiceFftSize; }

/// The bin nearest to a frequency; the count of bins for one at or above half the rate.
inline uint32_t nearestBin(float hz, uint32_t sampleRate, uint32_t fftSize) {
    const float binsPerHz = static_cast<float>(fftSize) / static_cast<float>(sampleRate);
    return std::min(static_cast<uint32_t>(std::lround(hz * binsPerHz)), fftSize / 2);
}

}  // namespace qvapo
