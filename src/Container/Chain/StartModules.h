#pragma once

#include <cstdint>

#include "Platform/Com/ComPtr.h"

namespace qvapo {

/// Where the container pushes the engine's input into a chain. A start module is also an IAPOEfxMod.
struct IAPOStartMod : IUnknown {
    static constexpr IID kIid = makeGuid("{2993A61B-EBCB-4535-90D2-7B47FE59ED0F}");

    /// Real-time thread. `input` must stay valid until the frames have been pulled through the chain.
    virtual HRESULT PushInput(uint32_t frames, const float* input) = 0;

    /// The frames of silence with which the input ring starts at the next lock.
    virtual HRESULT SetBufferFrames(uint32_t frames) = 0;
};

/// 0 hands the interleaved samples on, 1 spreads them over per-channel buffers. Null for any other id.
ComPtr<IAPOStartMod> CreateStartModule(uint32_t id);

}  // namespace qvapo
