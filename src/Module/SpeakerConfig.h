#pragma once

#include <cstdint>

// From channel masks to the channel-layout ids that the cores are configured with.

namespace qvapo {

inline constexpr uint32_t kSpeakerConfigHeadphones = 0;
inline constexpr uint32_t kSpeakerConfigStereo = 1;
inline constexpr uint32_t kSpeakerConfigMono = 13;
inline constexpr uint32_t kSpeakerConfigMicrophonePair = 14;
inline constexpr uint32_t kSpeakerConfigNone = 20;

/// The layout of a playback stream; `fallback` for a mask that has none.
uint32_t ChannelMaskToSpeakerConfig(uint32_t mask, uint32_t fallback);
uint32_t ChannelMaskToSpeakerConfigOrNone(uint32_t mask);

/// The layout of a capture stream, which is one microphone or a pair; otherwise `fallback`.
uint32_t CaptureMaskToSpeakerConfig(uint32_t mask, uint32_t fallback);
uint32_t CaptureMaskToSpeakerConfigOrNone(uint32_t mask);

/// The layout to render for: mono if there is one channel, else the one that the speaker mode asks
/// for, else `maskConfig`.
uint32_t SelectSpeakerConfigForMode(uint32_t channelCount, uint32_t speakerMode, uint32_t maskConfig);

}  // namespace qvapo
