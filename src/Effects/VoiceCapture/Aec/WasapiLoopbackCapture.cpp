#include "Effects/VoiceCapture/Aec/WasapiLoopbackCapture.h"

#include <algorithm>
#include <chrono>

#include "DSP/Primitives/FpuMode.h"
#include "Platform/Apo/MediaType.h"
#include "Platform/Com/ComObject.h"

namespace qvapo {
namespace {

constexpr std::chrono::seconds kStopTimeout{5};
constexpr DWORD kActivationContexts = 0x83DFF41F;

bool isActiveRenderer(const ComPtr<IMMDevice>& device) {
    DWORD state = 0;
    EDataFlow flow = eCapture;
    const auto endpoint = device.as<IMMEndpoint>();
    return endpoint && SUCCEEDED(device->GetState(&state)) && (state & DEVICE_STATE_ACTIVE) != 0 &&
           SUCCEEDED(endpoint->GetDataFlow(&flow)) && flow == eRender;
}

bool isUsable(const WAVEFORMATEX& format) {
    return subtypeOf(format) == KSDATAFORMAT_SUBTYPE_IEEE_FLOAT &&
           format.wBitsPerSample / 8 == sizeof(float) && format.nChannels > 0 && format.nSamplesPerSec > 0;
}

/// Half of the stream's buffer, so that it never overflows.
std::chrono::milliseconds pollPeriod(uint64_t bufferFrames, uint32_t sampleRate) {
    return std::chrono::milliseconds(std::max<uint64_t>(bufferFrames * 1000 / sampleRate / 2, 1));
}

}  // namespace

WasapiLoopbackCapture::WasapiLoopbackCapture() { ++moduleLockCount; }

WasapiLoopbackCapture::~WasapiLoopbackCapture() {
    Close();
    --moduleLockCount;
}

void WasapiLoopbackCapture::SetDeviceId(const wchar_t* id) {
    const std::lock_guard lock(mutex_);
    deviceId_ = id ? id : L"";
}

void WasapiLoopbackCapture::Start() {
    if (worker_.joinable() || workerAlive_)
        return;
    stopRequested_ = false;
    workerAlive_ = true;
    const HRESULT result = guarded([&] {
        worker_ = std::thread(&WasapiLoopbackCapture::ThreadProc, shared_from_this());
        return S_OK;
    });
    if (FAILED(result))
        workerAlive_ = false;
}

void WasapiLoopbackCapture::Stop() {
    if (!worker_.joinable())
        return;
    std::unique_lock lock(mutex_);
    stopRequested_ = true;
    changed_.notify_all();
    if (changed_.wait_for(lock, kStopTimeout, [&] { return !workerAlive_; })) {
        lock.unlock();
        worker_.join();
    } else {
        capturing_ = false;
        worker_.detach();
    }
}

void WasapiLoopbackCapture::ThreadProc() {
    guarded([&] {
        ThreadMain();
        return S_OK;
    });
    capturing_ = false;
    Close();
    const std::lock_guard lock(mutex_);
    workerAlive_ = false;
    changed_.notify_all();
}

void WasapiLoopbackCapture::ThreadMain() {
    const ScopedFpuMode processingMode;  // the queue designs its rate converter, and converts
    if (Open() != S_OK)
        return;
    SetOutputRate(targetRate_);
    const auto period = pollPeriod(bufferFrames_, mixFormat_->nSamplesPerSec);
    capturing_ = !stopRequested_;
    while (!stopRequested_) {
        ReadPackets();
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, period, [&] { return stopRequested_.load(); });
    }
}

// The worker pumps no messages, which a single-threaded apartment would need. Such an apartment also makes
// a hidden window, and so may keep the stream waiting until the process has a desktop.
HRESULT WasapiLoopbackCapture::Open() {
    Close();
    if (const HRESULT result = apartment_.emplace(COINIT_MULTITHREADED).status(); FAILED(result))
        return result;
    if (const ComPtr<IMMDevice> device = chooseDevice(); device && openStream(*device))
        return S_OK;
    Close();
    return S_FALSE;
}

ComPtr<IMMDevice> WasapiLoopbackCapture::chooseDevice() {
    ComPtr<IMMDeviceEnumerator> enumerator;
    if (FAILED(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, iidOf<IMMDeviceEnumerator>(),
                                enumerator.putVoid())))
        return nullptr;
    std::unique_lock lock(mutex_);
    const std::wstring id = deviceId_;
    lock.unlock();

    ComPtr<IMMDevice> device;
    if (!id.empty() && SUCCEEDED(enumerator->GetDevice(id.c_str(), device.put())) && isActiveRenderer(device))
        return device;
    return SUCCEEDED(enumerator->GetDefaultAudioEndpoint(eRender, eConsole, device.put())) ? device : nullptr;
}

bool WasapiLoopbackCapture::openStream(IMMDevice& device) {
    WAVEFORMATEX* format = nullptr;
    if (FAILED(device.Activate(iidOf<IAudioClient>(), kActivationContexts, nullptr, client_.putVoid())) ||
        FAILED(client_->GetMixFormat(&format)) || !format)
        return false;
    mixFormat_.reset(format);
    if (FAILED(client_->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_LOOPBACK, 0, 0, format,
                                   nullptr)) ||
        !isUsable(*format) || FAILED(client_->GetBufferSize(&bufferFrames_)) ||
        FAILED(client_->GetService(iidOf<IAudioCaptureClient>(), captureClient_.putVoid())))
        return false;
    queue_.setInputFormat(
        {format->nChannels, channelMaskOf(*format), format->wBitsPerSample, format->nSamplesPerSec});
    return SUCCEEDED(client_->Start());
}

void WasapiLoopbackCapture::Close() {
    if (captureClient_)
        client_->Stop();
    captureClient_.reset();
    client_.reset();
    mixFormat_.reset();
    apartment_.reset();
}

uint32_t WasapiLoopbackCapture::AppendInterleaved(const float* samples, uint32_t frames) {
    if (!mixFormat_)
        return 0;
    queue_.appendInterleaved(samples, mixFormat_->nChannels, frames);
    return frames;
}

void WasapiLoopbackCapture::ReadPackets() {
    UINT32 frames = 0;
    while (captureClient_ && SUCCEEDED(captureClient_->GetNextPacketSize(&frames)) && frames > 0) {
        BYTE* data = nullptr;
        DWORD flags = 0;
        if (FAILED(captureClient_->GetBuffer(&data, &frames, &flags, nullptr, nullptr)))
            break;
        if ((flags & AUDCLNT_BUFFERFLAGS_SILENT) != 0 || !data)
            queue_.appendSilence(frames);
        else
            AppendInterleaved(reinterpret_cast<const float*>(data), frames);
        if (FAILED(captureClient_->ReleaseBuffer(frames)))
            break;
    }
    queue_.convert();
}

}  // namespace qvapo
