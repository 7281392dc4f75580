#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "Effects/VoiceCapture/Aec/ReferenceQueue.h"
#include "Platform/AudioClient.h"
#include "Platform/Com/Apartment.h"
#include "Platform/Com/ComPtr.h"

namespace qvapo {

/// Captures what a render endpoint plays, on a worker thread that polls the endpoint's loopback stream, in
/// the multithreaded apartment. If there is no such stream, or it is not 32-bit float, the worker ends and
/// there is nothing to read.
///
/// The worker shares the ownership, so that one which hangs in a driver can be left behind; hence the
/// object must live in a shared_ptr, and its owner calls Stop() before letting go. Start() and Stop() never
/// overlap. Read() and Flush() are for the processing thread, and take the queue's lock.
class WasapiLoopbackCapture : public std::enable_shared_from_this<WasapiLoopbackCapture> {
public:
    /// A worker that was left behind keeps the DLL loaded.
    WasapiLoopbackCapture();
    ~WasapiLoopbackCapture();

    /// Both take effect with the next Start(). A null or empty id, or one that names no active render
    /// endpoint, stands for the default endpoint.
    void SetTargetRate(uint32_t rate) { targetRate_ = rate; }
    void SetDeviceId(const wchar_t* id);

    /// Does nothing if there has been no Stop() since the last start.
    void Start();

    /// Waits for the worker to end, but for no more than five seconds.
    void Stop();

    /// As ReferenceQueue::read(); false while the worker is not capturing.
    bool Read(std::span<float* const> channels, uint32_t frames, uint32_t delayMs) {
        return capturing_ && queue_.read(channels, frames, delayMs);
    }
    void Flush() { queue_.flush(); }

    // ---- The worker's own operations. While there is no worker, any one thread may take its place.

    /// 0 once the stream runs; the code of a failure to initialise COM; 1 for any other failure.
    HRESULT Open();
    void Close();

    /// Builds the converter from the mix rate to this one.
    void SetOutputRate(uint32_t rate) { queue_.setOutputRate(rate); }

    /// Null while the stream is closed.
    const WAVEFORMATEX* GetMixFormat() const { return mixFormat_.get(); }
    size_t GetChannelCount() const { return queue_.channels(); }

    /// Takes frames of the mix format, for the next poll to convert. Returns how many it took.
    uint32_t AppendInterleaved(const float* samples, uint32_t frames);

    /// One poll: drains the stream into the queue.
    void ReadPackets();

private:
    void ThreadProc();
    void ThreadMain();
    ComPtr<IMMDevice> chooseDevice();
    bool openStream(IMMDevice& device);

    ReferenceQueue queue_;
    std::atomic<uint32_t> targetRate_{0};
    std::atomic<bool> capturing_{false};

    std::optional<ComApartment> apartment_;
    ComPtr<IAudioClient> client_;
    ComPtr<IAudioCaptureClient> captureClient_;
    CoTaskMemPtr<WAVEFORMATEX> mixFormat_;
    UINT32 bufferFrames_ = 0;

    std::thread worker_;
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> workerAlive_{false};
    std::mutex mutex_;  ///< for the device id, and for waiting on the two flags
    std::condition_variable changed_;
    std::wstring deviceId_;
};

}  // namespace qvapo
