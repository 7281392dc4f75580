#pragma once

#include <cstdint>
#include <span>

#include "Platform/Windows.h"

namespace qvapo {

/// Where an echo canceller gets what the loudspeakers play. Read() and Flush() run on the processing
/// thread, and so may Start(); the rest runs while the chain is configured.
class RefSource {
public:
    virtual ~RefSource() = default;

    /// 0 once the stream runs. A source that is started opens and closes its stream itself.
    virtual HRESULT Open() = 0;
    virtual void Close() = 0;
    virtual void Reset(uint32_t reason) = 0;

    virtual void SetTargetRate(uint32_t rate) = 0;

    /// The render endpoint; null or empty for the default one.
    virtual void SetDeviceId(const wchar_t* id) = 0;

    virtual void Start() = 0;
    virtual void Stop() = 0;

    /// The next block, starting `delayMs` after the oldest queued frame. Never waits: true means samples,
    /// or silence that bridges a short gap.
    virtual bool Read(std::span<float* const> channels, uint32_t frames, uint32_t delayMs) = 0;

    /// Discards what is queued.
    virtual void Flush() = 0;
};

}  // namespace qvapo
