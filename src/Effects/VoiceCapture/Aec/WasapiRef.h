#pragma once

#include "Effects/VoiceCapture/Aec/RefSource.h"
#include "Effects/VoiceCapture/Aec/WasapiLoopbackCapture.h"

namespace qvapo {

/// The reference from a render endpoint's loopback stream.
class WasapiRef final : public RefSource {
public:
    ~WasapiRef() override { capture_->Stop(); }

    HRESULT Open() override { return capture_->Open(); }
    void Close() override { capture_->Close(); }
    void Reset(uint32_t) override {}
    void SetTargetRate(uint32_t rate) override { capture_->SetTargetRate(rate); }
    void SetDeviceId(const wchar_t* id) override { capture_->SetDeviceId(id); }
    void Start() override { capture_->Start(); }
    void Stop() override { capture_->Stop(); }
    bool Read(std::span<float* const> channels, uint32_t frames, uint32_t delayMs) override {
        return capture_->Read(channels, frames, delayMs);
    }
    void Flush() override { capture_->Flush(); }

private:
    const std::shared_ptr<WasapiLoopbackCapture> capture_ = std::make_shared<WasapiLoopbackCapture>();
};

}  // namespace qvapo
