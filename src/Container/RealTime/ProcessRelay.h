#pragma once

#include "Platform/Apo/ApoInterfaces.h"
#include "Platform/Com/ComPtr.h"

namespace qvapo {

/// Calls another APO with plain buffers in place of connection records. Real-time.
class ProcessRelay {
public:
    /// What `processSafely` answers if one input frame does not fit its scratch buffer.
    static constexpr HRESULT kFrameTooLarge = 8;

    /// `inPlace`: the APO can write its output over its input.
    ProcessRelay(ComPtr<IAudioProcessingObjectRT> inner, bool inPlace)
        : inner_(std::move(inner)), inPlace_(inPlace) {}

    /// A silent call of no frames.
    void processEmpty() const { process(BUFFER_SILENT, nullptr, nullptr, 0); }

    void process(void* input, void* output, uint32_t frames) const {
        process(BUFFER_VALID, input, output, frames);
    }
    void process(APO_BUFFER_FLAGS flags, void* input, void* output, uint32_t frames) const;

    /// Also for overlapping buffers and an APO that cannot work in place, which then gets its input in
    /// copied pieces. That cannot work if frames grow (E_NOTIMPL) or have no size (E_INVALIDARG).
    HRESULT processSafely(void* input, void* output, uint32_t frames, uint32_t inputFrameBytes,
                          uint32_t outputFrameBytes) const;

private:
    ComPtr<IAudioProcessingObjectRT> inner_;
    bool inPlace_;
};

}  // namespace qvapo
