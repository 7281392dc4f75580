#pragma once

#include "Module/CoreEfxMod.h"

namespace qvapo {

/// The rates that the speaker effects have filters for.
constexpr bool isPlaybackRate(uint32_t sampleRate) { return sampleRate >= 44100 && sampleRate <= 192000; }

/// A core that works on two speakers or more, in blocks of 128 frames, laid out by the speaker mode.
class CSpeakerEfxMod : public CCoreEfxMod {
protected:
    CSpeakerEfxMod(const GUID& effect, const Key<bool>& enableKey, bool initiallyOn = false)
        : CCoreEfxMod({.blockSize = 128, .formats = Formats::Proposed, .effect = effect}) {
        bindSpeakerMode();
        bindEnable(enableKey, initiallyOn);
    }

    bool formatFits() const {
        return outFormat_.channelCount >= 2 && isPlaybackRate(outFormat_.sampleRate) && mayProcessRate();
    }
};

}  // namespace qvapo
