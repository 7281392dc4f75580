#pragma once

#include <cstdint>

// From channel masks to the channel-layout ids that the cores are configured with.

#include "DSP/Primitives/ChannelLayout.h"

namespace qvapo {

inline constexpr uint32_t kSpeakerConfigHeadphones = DSP_LAYOUT_STEREO;
inline constexpr uint32_t kSpeakerConfigStereo = DSP_LAYOUT_STEREO_ALT;
inline constexpr uint32_t kSpeakerConfigMono = DSP_LAYOUT_ONE_CHANNEL;
inline constexpr uint32_t kSpeakerConfigMicrophonePair = DSP_LAYOUT_TWO_CHANNELS;
inline constexpr uint32_t kSpeakerConfigNone = kLayoutCount;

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
