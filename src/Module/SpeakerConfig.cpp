#include "Module/SpeakerConfig.h"

#include "DSP/Primitives/Speakers.h"
#include "Module/Keys/CommonKeys.h"

namespace qvapo {

uint32_t ChannelMaskToSpeakerConfig(uint32_t mask, uint32_t fallback) {
    constexpr uint32_t kLfe = speakerBit(kLowFrequency);
    constexpr uint32_t kBesideCentre = speakerBit(kFrontLeftOfCentre) | speakerBit(kFrontRightOfCentre);
    switch (mask) {
        case kMaskStereo: return kSpeakerConfigStereo;
        case kMaskMono: return kSpeakerConfigMono;
        case kMaskStereo | kLfe: return DSP_LAYOUT_2_1;
        case kMask3Point0: return DSP_LAYOUT_3_0;
        case kMask3Point1: return DSP_LAYOUT_3_1;
        case kMaskQuad: return DSP_LAYOUT_QUAD;
        case kMaskQuad | kLfe: return DSP_LAYOUT_4_1;
        case kMask5Point1:
        case kMask5Point1 | kBesideCentre: return DSP_LAYOUT_5_1;
        case kMask6Point1:
        case kMask6Point1Side: return DSP_LAYOUT_6_1;
        case kMask7Point1: return DSP_LAYOUT_7_1;
        case kMaskSurround: return DSP_LAYOUT_SURROUND;
        case kMask5Point1Side: return DSP_LAYOUT_5_1_SIDE;
        default: return fallback;
    }
}

uint32_t ChannelMaskToSpeakerConfigOrNone(uint32_t mask) {
    return ChannelMaskToSpeakerConfig(mask, kSpeakerConfigNone);
}

uint32_t CaptureMaskToSpeakerConfig(uint32_t mask, uint32_t fallback) {
    switch (mask) {
        case kMaskStereo: return kSpeakerConfigMicrophonePair;
        case kMaskMono: return kSpeakerConfigMono;
        default: return fallback;
    }
}

uint32_t CaptureMaskToSpeakerConfigOrNone(uint32_t mask) {
    return CaptureMaskToSpeakerConfig(mask, kSpeakerConfigNone);
}

uint32_t SelectSpeakerConfigForMode(uint32_t channelCount, uint32_t speakerMode, uint32_t maskConfig) {
    if (channelCount == 1)
        return kSpeakerConfigMono;
    switch (speakerMode) {
        case kSpeakerModeStereo: return kSpeakerConfigStereo;
        case kSpeakerModeHeadphones: return kSpeakerConfigHeadphones;
        default: return maskConfig;
    }
}

}  // namespace qvapo
