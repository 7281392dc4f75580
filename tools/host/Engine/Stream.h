#pragma once

#include <optional>
#include <vector>

#include "Engine/DeviceEnumerator.h"
#include "Engine/LoggingService.h"
#include "Platform/Handle.h"

namespace qvapo::engine {

ComPtr<IAudioMediaType> makeMediaType(const Format& format);

/// The frames of the engine's usual 10 ms call.
uint32_t periodFrames(const Format& format);

/// An HRESULT as "0x887D0003".
std::string resultToString(HRESULT result);

/// One container on one endpoint, driven through its public interfaces as the audio engine drives it.
/// One thread configures and processes; `set`, `notify` and `effects` may be called from others.
class Stream {
public:
    /// Takes a container that is not yet initialised, wherever it was created.
    Stream(const ComPtr<IUnknown>& container, ComPtr<Endpoint> endpoint);
    ~Stream();

    HRESULT initialize(InitStructure structure = InitStructure::SystemEffects3,
                       const GUID& mode = AUDIO_SIGNALPROCESSINGMODE_DEFAULT);

    /// Asks about the output, then the input. Only S_OK means that the container takes both as they are.
    HRESULT negotiate(const Format& input, const Format& output);

    HRESULT lock(const Format& input, const Format& output, uint32_t maxFrames);
    HRESULT unlock();
    bool isLocked() const { return locked_; }

    /// One processing call on interleaved buffers, which may be the same. Returns the output connection
    /// as the container left it. Does not allocate.
    APO_CONNECTION_PROPERTY process(float* input, void* output, uint32_t frames,
                                    APO_BUFFER_FLAGS flags = BUFFER_VALID);

    /// Writes a value, by default to the store that the container reads it from, and notifies.
    void set(const PROPERTYKEY& key, const PROPVARIANT& value, std::optional<Store> store = std::nullopt);

    /// Announces a change by the road that the container listens on.
    void notify(const PROPERTYKEY& key, Store store);

    /// In units of 100 ns.
    HNSTIME latency() const;

    /// The effects that are on; none for a container that lists none.
    std::vector<GUID> effects() const;

    /// Whether the container has signalled a change of that list since the last question. It can do so
    /// once `effects` has been called.
    bool effectsChanged() const;

    template <class Interface>
    ComPtr<Interface> container() const {
        return apo_.as<Interface>();
    }
    Endpoint& endpoint() const { return *plug_.endpoint(); }
    DeviceEnumerator& enumerator() const { return plug_.enumerator(); }
    std::vector<LogLine> log() const { return logging_->lines(); }

private:
    /// A kind of notification that the container has asked for.
    struct Subscription {
        APO_NOTIFICATION_TYPE type;
        GUID context;

        bool operator==(const Subscription&) const = default;
    };

    HRESULT subscribe();

    const PluggedEndpoint plug_;  // first, so that the container goes while the enumerator is still there
    const ComPtr<LoggingService> logging_ = makeCom<LoggingService>();
    const UniqueHandle effectsChanged_{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    const ComPtr<IAudioProcessingObject> apo_;
    const ComPtr<IAudioProcessingObjectRT> realTime_;
    const ComPtr<IAudioProcessingObjectConfiguration> configuration_;
    ComPtr<IAudioProcessingObjectNotifications> notifications_;  ///< null: it listens to the enumerator
    std::vector<Subscription> subscriptions_;
    bool locked_ = false;
};

}  // namespace qvapo::engine
