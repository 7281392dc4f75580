#pragma once

#include <span>

#include "Module/SettingsEfxMod.h"

namespace qvapo {

/// The base of the limiters and levellers: in-place modules whose engine delays the audio to see what is
/// coming. They are bypassed outright while their gate is closed, undelayed, and none reports its delay as
/// latency.
///
/// Their engines do not care which speaker a channel feeds, so they get the stream's channels in a row:
/// the compact positions would repeat a mono channel and drop the side left of a 6.1 stream.
class CLookAheadEfxMod : public CSettingsEfxMod {
public:
    /// Returns the result of the pull. If that failed, the buffer is left as it came.
    HRESULT Process(uint32_t frames, EfxBuffer& buffer) override;

protected:
    using CSettingsEfxMod::CSettingsEfxMod;

    /// One block of the block size, of every channel once, in slot order.
    virtual void processBlock(std::span<float* const> channels) = 0;
};

}  // namespace qvapo
