#pragma once

#include <cstdint>

#include "Platform/Com/ComPtr.h"

namespace qvapo {

/// Where the container pulls the engine's output from a chain. An end module is also an IAPOEfxMod.
struct IAPOEndMod : IUnknown {
    static constexpr IID kIid = makeGuid("{AA2AD224-3D28-4683-BC30-3818A9C53749}");

    /// Real-time thread. Fills `output` with interleaved frames, whatever the chain's modules answer.
    virtual HRESULT PullOutput(uint32_t frames, float* output) = 0;
};

/// 0 takes interleaved samples from the chain, 1 interleaves per-channel buffers. Null for any other id.
ComPtr<IAPOEndMod> CreateEndModule(uint32_t id);

}  // namespace qvapo
