#pragma once

#include "Module/CoreEfxMod.h"

namespace qvapo {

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
