#pragma once

#include "Module/BaseEfxMod.h"

namespace qvapo {

/// Turns a failing pull into a block of silence, so that a failing part of a chain does not stop the stream.
class CSilenceOnFailureEfxMod final : public CBaseAPOEfxMod {
public:
    HRESULT Process(uint32_t frames, EfxBuffer& buffer) override {
        if (FAILED(pull(frames, buffer))) {
            silence(buffer, outFormat_, frames);
            buffer.frames = frames;
        }
        return S_OK;
    }
};

}  // namespace qvapo
