#pragma once

#include "Effects/Spatial/AudioPositionSection.h"
#include "Module/BaseEfxMod.h"

namespace qvapo {

/// While it is locked, publishes the direction that each block's sound comes from. Leaves the audio as it is.
class CAudioPositionEfxMod final : public CBaseAPOEfxMod {
public:
    CAudioPositionEfxMod() : CBaseAPOEfxMod({.formats = Formats::PlanarFloat}) {}

    HRESULT SetFormats(EfxFormat in, EfxFormat out) override { return storeLayouts(in, out); }

    HRESULT Process(uint32_t frames, EfxBuffer& buffer) override {
        const HRESULT result = pull(frames, buffer);
        if (SUCCEEDED(result) && frames > 0 && section_.hasRecord())
            section_.publish(soundDirection(buffer.realChannels(), frames));
        return result;
    }

private:
    void start() override { section_.attach(); }
    void release() override { section_.detach(); }

    AudioPositionSection section_;
};

}  // namespace qvapo
