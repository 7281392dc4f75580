#pragma once

#include <atomic>

#include "Platform/Apo/ApoInterfaces.h"
#include "Platform/Com/ComObject.h"

namespace qvapo {

/// The life cycle of an APO with one input and one output, and the checks that let a derived class trust
/// the connections it is given. The engine configures it from one thread at a time; `isInitialized` and
/// `isLocked` may be asked from any.
class CBaseAudioProcessingObject : public ComObject<IAudioProcessingObject, IAudioProcessingObjectRT,
                                                    IAudioProcessingObjectConfiguration> {
public:
    HRESULT STDMETHODCALLTYPE GetRegistrationProperties(APO_REG_PROPERTIES** properties) override;
    HRESULT STDMETHODCALLTYPE GetInputChannelCount(UINT32* count) override;

    /// An override calls `validateLock` first, then prepares itself, and ends with this.
    HRESULT STDMETHODCALLTYPE LockForProcess(UINT32 inputCount, APO_CONNECTION_DESCRIPTOR** inputs,
                                             UINT32 outputCount,
                                             APO_CONNECTION_DESCRIPTOR** outputs) override;
    HRESULT STDMETHODCALLTYPE UnlockForProcess() override;

protected:
    /// The record, which lists one interface, outlives the object.
    explicit CBaseAudioProcessingObject(const APO_REG_PROPERTIES& registration)
        : registration_(registration) {}

    /// `Initialize` begins with this, which refuses a second call, and on success ends with
    /// `markInitialized`.
    HRESULT validateInitialize() const { return initialized_ ? APOERR_ALREADY_INITIALIZED : S_OK; }
    void markInitialized() { initialized_ = true; }

    /// Succeeds if the object is initialised and unlocked, and there is one connection each way: 32-bit
    /// float in, 32-bit float or AC-3 out, at one rate, with room in the output for the longest input.
    HRESULT validateLock(UINT32 inputCount, APO_CONNECTION_DESCRIPTOR** inputs, UINT32 outputCount,
                         APO_CONNECTION_DESCRIPTOR** outputs) const;

    bool isInitialized() const { return initialized_; }
    bool isLocked() const { return locked_; }

    /// The rate of the latest successful lock.
    FLOAT32 GetFramesPerSecond() const { return framesPerSecond_; }

private:
    const APO_REG_PROPERTIES& registration_;
    std::atomic<bool> initialized_{false};
    std::atomic<bool> locked_{false};
    UINT32 inputChannels_ = 0;
    FLOAT32 framesPerSecond_ = 0;
};

}  // namespace qvapo
