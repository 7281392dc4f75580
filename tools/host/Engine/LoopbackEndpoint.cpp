/*
 * Passes audio from one playing thread to the loopback streams of listeners, and paces the player
 * by their polling. A started client registers its tap with the shared mixer; `play` appends
 * samples to each registered tap, and the client's `GetBuffer` takes them out. A poll that begins
 * with nothing waiting marks the tap as caught up, which is what `play` and `awaitListener` wait
 * for. One mutex guards the taps, and one condition variable wakes both sides, hence `notify_all`
 * throughout.
 */
#include "Engine/LoopbackEndpoint.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>

#include "Engine/HandOut.h"
#include "Module/EfxFormat.h"
#include "Platform/Apo/MediaType.h"
#include "Platform/AudioClient.h"

namespace qvapo::engine {
namespace {

using namespace std::chrono_literals;

// Bounds the player's waits, so that a listener that hangs yields false and not a run that never
// ends.
constexpr auto kPatience = 5s;

/// A listener sleeps for half the buffer between polls, so this sets the pace of a run.
constexpr uint32_t kBuffersPerSecond = 500;

/// A poll that finds nothing waits this long for the next packet, which saves the listener a sleep.
constexpr auto kLinger = 2ms;

/// What a packet holds that is flagged as silent: as on Windows, not necessarily silence.
constexpr float kUndefinedSample = 0.75f;

// The samples queued for one client and the state of its polling, guarded by the mixer's mutex.
struct Tap {
    std::vector<float> waiting;
    bool inPoll = false;
    bool caughtUp = false;  ///< a poll has begun with nothing waiting
};

}  // namespace

// Shared by the endpoint's activator and the clients, so a stream that outlives the
// `LoopbackEndpoint` still has a valid mutex and format.
struct LoopbackEndpoint::Mixer {
    explicit Mixer(const WAVEFORMATEXTENSIBLE& mixFormat) : format(mixFormat) {}

    const WAVEFORMATEXTENSIBLE format;
    std::mutex mutex;
    std::condition_variable changed;
    // Plain pointers into the clients: each must be removed before its client dies.
    std::vector<Tap*> taps;  ///< of the streams that run
};

/// One loopback stream, with just the operations that a listener needs.
class LoopbackEndpoint::Client final : public ComObject<IAudioClient, IAudioCaptureClient> {
public:
    explicit Client(std::shared_ptr<Mixer> mixer) : mixer_(std::move(mixer)) {}
    // Takes the tap off the mixer's list before the member itself is destroyed.
    ~Client() override { Stop(); }

    HRESULT STDMETHODCALLTYPE Initialize(AUDCLNT_SHAREMODE mode, DWORD flags, REFERENCE_TIME, REFERENCE_TIME,
                                         const WAVEFORMATEX*, const GUID*) override {
        // Loopback must be the only flag. The durations and the format passed in are ignored;
        // packets come in the mix format.
        return mode == AUDCLNT_SHAREMODE_SHARED && flags == AUDCLNT_STREAMFLAGS_LOOPBACK ? S_OK : E_NOTIMPL;
    }

    HRESULT STDMETHODCALLTYPE GetBufferSize(UINT32* frames) override {
        // At 48000 Hz this is 48000 / 500 = 96 frames, or 2 ms.
        return handOut(mixer_->format.Format.nSamplesPerSec / kBuffersPerSecond, frames);
    }

    HRESULT STDMETHODCALLTYPE GetMixFormat(WAVEFORMATEX** format) override {
        // `cbSize` counts the bytes that follow the basic structure: 18 + 22 = 40 for an
        // extensible format. The caller frees the copy with CoTaskMemFree.
        const size_t bytes = sizeof(WAVEFORMATEX) + mixer_->format.Format.cbSize;
        *format = static_cast<WAVEFORMATEX*>(CoTaskMemAlloc(bytes));
        if (!*format)
            return E_OUTOFMEMORY;
        std::memcpy(*format, &mixer_->format, bytes);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Start() override {
        return guarded([&] {
            const std::lock_guard lock(mixer_->mutex);
            // A second `Start` must not list the tap twice, or each packet would be appended to it
            // twice.
            std::erase(mixer_->taps, &tap_);
            mixer_->taps.push_back(&tap_);
            return S_OK;
        });
    }

    HRESULT STDMETHODCALLTYPE Stop() override {
        const std::lock_guard lock(mixer_->mutex);
        std::erase(mixer_->taps, &tap_);
        // `play` may be waiting for this very tap; now that it is off the list, the condition has
        // to be checked again.
        mixer_->changed.notify_all();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetService(REFIID iid, void** service) override {
        return QueryInterface(iid, service);
    }

    /// A poll is a run of these calls, up to the one that answers 0.
    HRESULT STDMETHODCALLTYPE GetNextPacketSize(UINT32* frames) override {
        std::unique_lock lock(mixer_->mutex);
        // Tells a new poll from the end of the last one. After one packet, the first call answers
        // its size, `GetBuffer` empties the tap, and the second call answers 0 without marking it
        // caught up, since the listener has yet to deal with the data. Only the third call, which
        // opens the next poll, releases the player.
        if (!tap_.inPoll && tap_.waiting.empty()) {
            tap_.caughtUp = true;
            mixer_->changed.notify_all();
            // The wait gives up the mutex, which lets `play` append meanwhile.
            mixer_->changed.wait_for(lock, kLinger, [&] { return !tap_.waiting.empty(); });
        }
        tap_.inPoll = !tap_.waiting.empty();
        return handOut(framesOf(tap_.waiting), frames);
    }

    HRESULT STDMETHODCALLTYPE GetBuffer(BYTE** data, UINT32* frames, DWORD* flags, UINT64*,
                                        UINT64*) override {
        const std::lock_guard lock(mixer_->mutex);
        packet_.clear();
        // The caller reads the packet after the lock is gone, while `play` may make `waiting`
        // reallocate. The swap gives the caller a buffer that stays put until the next
        // `GetBuffer`.
        packet_.swap(tap_.waiting);
        const bool silent = std::ranges::all_of(packet_, [](float sample) { return sample == 0; });
        if (silent)
            std::ranges::fill(packet_, kUndefinedSample);
        *data = reinterpret_cast<BYTE*>(packet_.data());
        *frames = framesOf(packet_);
        *flags = silent ? DWORD{AUDCLNT_BUFFERFLAGS_SILENT} : 0;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE ReleaseBuffer(UINT32) override { return S_OK; }

    HRESULT STDMETHODCALLTYPE GetStreamLatency(REFERENCE_TIME*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCurrentPadding(UINT32*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsFormatSupported(AUDCLNT_SHAREMODE, const WAVEFORMATEX*,
                                                WAVEFORMATEX**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetDevicePeriod(REFERENCE_TIME*, REFERENCE_TIME*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reset() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetEventHandle(HANDLE) override { return E_NOTIMPL; }

private:
    UINT32 framesOf(const std::vector<float>& samples) const {
        return static_cast<UINT32>(samples.size() / mixer_->format.Format.nChannels);
    }

    const std::shared_ptr<Mixer> mixer_;
    Tap tap_;
    std::vector<float> packet_;
};

LoopbackEndpoint::LoopbackEndpoint(const WAVEFORMATEXTENSIBLE& mixFormat)
    : mixer_(std::make_shared<Mixer>(mixFormat)), plug_([&] {
          // The activator is in place before `plug_` lists the endpoint. `mixer_` is declared
          // ahead of `plug_`, so it exists when the lambda copies it.
          auto endpoint = makeCom<Endpoint>();
          endpoint->provide(iidOf<IAudioClient>(),
                            [mixer = mixer_] { return ComPtr<IAudioClient>(makeCom<Client>(mixer)); });
          return endpoint;
      }()) {}

LoopbackEndpoint::LoopbackEndpoint(uint32_t sampleRate, uint32_t channels)
    : LoopbackEndpoint(makeExtensibleFormat(KSDATAFORMAT_SUBTYPE_IEEE_FLOAT, sampleRate,
                                            static_cast<WORD>(channels), 32, DefaultChannelMask(channels))) {}

bool LoopbackEndpoint::awaitListener() const {
    std::unique_lock lock(mixer_->mutex);
    // With no stream running `any_of` is false, so this also waits for the first `Start`.
    return mixer_->changed.wait_for(lock, kPatience,
                                    [&] { return std::ranges::any_of(mixer_->taps, &Tap::caughtUp); });
}

bool LoopbackEndpoint::play(std::span<const float> interleaved) const {
    std::unique_lock lock(mixer_->mutex);
    for (Tap* tap : mixer_->taps) {
        tap->waiting.insert(tap->waiting.end(), interleaved.begin(), interleaved.end());
        // Cleared under the same lock as the append, so that a mark from an earlier poll cannot
        // end the wait below.
        tap->caughtUp = false;
    }
    mixer_->changed.notify_all();
    // True at once if no stream runs. An empty span still waits for a fresh poll of each stream.
    return mixer_->changed.wait_for(lock, kPatience,
                                    [&] { return std::ranges::all_of(mixer_->taps, &Tap::caughtUp); });
}

}  // namespace qvapo::engine
