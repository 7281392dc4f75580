#pragma once

#include <algorithm>
#include <stdexcept>

#include "Module/BaseEfxMod.h"
#include "Support/Signals.h"

namespace qvapo::test {

/// The upstream of a module that is tested on its own: delivers per-channel audio and a chosen result.
class SourceModule final : public CBaseAPOEfxMod {
public:
    /// Without audio, or past its end, it touches neither the buffer nor its count of frames.
    explicit SourceModule(Audio audio = {}, HRESULT result = S_OK)
        : audio_(std::move(audio)), result_(result) {}

    HRESULT Process(uint32_t frames, EfxBuffer& buffer) override {
        ++pulls;
        if (audio_.empty() || position_ + frames > audio_[0].size())
            return result_;
        const ChannelList channels(buffer);
        for (size_t c = 0; c < channels.size(); ++c)
            std::copy_n(audio_.at(c).data() + position_, frames, channels[c]);
        position_ += frames;
        buffer.frames += frames;
        return result_;
    }

    size_t pulls = 0;

private:
    Audio audio_;
    HRESULT result_;
    size_t position_ = 0;
};

/// Links a module to its upstream and takes it through the calls of a lock; undoes that at its end.
class LockedModule {
public:
    LockedModule(ComPtr<IAPOEfxMod> module, const ComPtr<IAPOEfxMod>& upstream, const EfxFormat& in,
                 const EfxFormat& out, uint32_t frameCount)
        : module_(std::move(module)) {
        if (upstream)
            module_->SetSourceModule(upstream.get());
        if (FAILED(module_->SetFormats(in, out)) || FAILED(module_->SetFrameCount(frameCount)) ||
            FAILED(module_->SetState(ModuleState::Prepare)) ||
            FAILED(module_->SetState(ModuleState::Running)))
            throw std::runtime_error("the module does not lock");
    }
    ~LockedModule() {
        module_->SetState(ModuleState::Released);
        module_->Uninitialize();
    }
    LockedModule(const LockedModule&) = delete;
    LockedModule& operator=(const LockedModule&) = delete;

    IAPOEfxMod* operator->() const { return module_.get(); }

private:
    ComPtr<IAPOEfxMod> module_;
};

}  // namespace qvapo::test
