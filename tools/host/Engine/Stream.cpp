/*
 * Drives an audio processing object as an audio engine does: initialise, negotiate formats, lock,
 * process, unlock. The constructor plugs in the endpoint and fetches the interfaces it needs.
 * `initialize` fills one of three structures and, for the third, records which changes the object
 * asks to hear of. From then on `set` writes a property and `notify` reports it, straight to the
 * object if it takes notifications and through the device enumerator if not. `process` belongs
 * between a successful `lock` and `unlock`, and the destructor releases a lock still held.
 */
#include "Engine/Stream.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <stdexcept>

#include "Platform/Apo/MediaType.h"

namespace qvapo::engine {
namespace {

const GUID& subtypeOfEncoding(Encoding encoding) {
    switch (encoding) {
        case Encoding::Ac3: return KSDATAFORMAT_SUBTYPE_IEC61937_DOLBY_DIGITAL;
        case Encoding::Pcm16: return KSDATAFORMAT_SUBTYPE_PCM;
        case Encoding::Float32: break;
    }
    return KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
}

// The object allocates the properties and the caller frees them. If it gives none, the class id is
// all zeros.
CLSID classOf(IAudioProcessingObject& apo) {
    APO_REG_PROPERTIES* properties = nullptr;
    apo.GetRegistrationProperties(&properties);
    const CoTaskMemPtr<APO_REG_PROPERTIES> owned(properties);
    return owned ? owned->clsid : CLSID{};
}

/// An exception that left the container would end the audio engine, and so it does here.
template <class Interface, class... Parameters>
HRESULT call(Interface& object, HRESULT (STDMETHODCALLTYPE Interface::*method)(Parameters...),
             std::type_identity_t<Parameters>... arguments) noexcept {
    // Only the method pointer determines the parameter types; the arguments convert to them, so a
    // literal 1 can serve as a UINT32.
    return (object.*method)(arguments...);
}

template <class Structure>
HRESULT initializeWith(IAudioProcessingObject& apo, Structure data) {
    // `data` is a copy, so its header can be filled in here. The size is that of the concrete
    // structure, by which the object tells the three kinds apart. The copy lives only as long as
    // the call.
    data.APOInit = {sizeof data, classOf(apo)};
    return call(apo, &IAudioProcessingObject::Initialize, sizeof data, reinterpret_cast<BYTE*>(&data));
}

}  // namespace

ComPtr<IAudioMediaType> makeMediaType(const Format& format) {
    // Samples take 32 bits as float and 16 in the other two encodings.
    const WAVEFORMATEXTENSIBLE wave = makeExtensibleFormat(
        subtypeOfEncoding(format.encoding), format.sampleRate, static_cast<WORD>(format.channels),
        format.encoding == Encoding::Float32 ? 32 : 16, format.channelMask);
    ComPtr<IAudioMediaType> type;
    if (FAILED(CreateAudioMediaType(&wave.Format, sizeof wave, type.put())))
        throw std::bad_alloc();
    return type;
}

uint32_t periodFrames(const Format& format) {
    constexpr uint32_t kPeriodsPerSecond = 100;
    // A period is 10 ms: 480 frames at 48000 Hz, and 110 at 11025 Hz, rounded down. Rates below
    // 100 Hz would give 0 and are raised to 1.
    return std::max(format.sampleRate / kPeriodsPerSecond, 1u);
}

std::string resultToString(HRESULT result) {
    // Room for the prefix, eight digits and the terminator, as in `0x80004005` for E_FAIL.
    char text[sizeof "0x00000000"];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(result));
    return text;
}

Stream::Stream(const ComPtr<IUnknown>& container, ComPtr<Endpoint> endpoint)
    : plug_(std::move(endpoint)),
      apo_(container.as<IAudioProcessingObject>()),
      realTime_(container.as<IAudioProcessingObjectRT>()),
      configuration_(container.as<IAudioProcessingObjectConfiguration>()) {
    // These three interfaces are required. The one for notifications is optional and is asked for
    // in `subscribe`.
    if (!apo_ || !realTime_ || !configuration_)
        throw std::runtime_error("the container is no audio processing object");
}

Stream::~Stream() {
    if (locked_)
        unlock();
}

HRESULT Stream::initialize(InitStructure structure, const GUID& mode) {
    IPropertyStore* own = &endpoint().store(Store::Endpoint);
    IPropertyStore* effects = &endpoint().store(Store::Effects);
    // Lists just this stream's endpoint. The structures below carry plain pointers, and this
    // reference ends with the method, so an object that wants to keep the collection must add its
    // own.
    const auto devices = makeCom<DeviceCollection>(std::vector{plug_.endpoint()});

    if (structure == InitStructure::SystemEffects) {
        return initializeWith(*apo_, APOInitSystemEffects{.pAPOEndpointProperties = own,
                                                          .pAPOSystemEffectsProperties = effects,
                                                          .pDeviceCollection = devices.get()});
    }
    if (structure == InitStructure::SystemEffects2) {
        return initializeWith(*apo_, APOInitSystemEffects2{.pAPOEndpointProperties = own,
                                                           .pAPOSystemEffectsProperties = effects,
                                                           .pDeviceCollection = devices.get(),
                                                           .AudioProcessingMode = mode});
    }
    // No effect store is passed here; the object can open one by activating the property store
    // interface on the device. Changes are subscribed to only once initialisation has succeeded.
    const HRESULT result = initializeWith(*apo_, APOInitSystemEffects3{.pAPOEndpointProperties = own,
                                                                       .pServiceProvider = logging_.get(),
                                                                       .pDeviceCollection = devices.get(),
                                                                       .AudioProcessingMode = mode});
    return FAILED(result) ? result : subscribe();
}

HRESULT Stream::subscribe() {
    notifications_ = container<IAudioProcessingObjectNotifications>();
    // Not an error: while `notifications_` is null, `notify` goes through the enumerator.
    if (!notifications_)
        return S_OK;
    APO_NOTIFICATION_DESCRIPTOR* descriptors = nullptr;
    DWORD count = 0;
    const HRESULT result = notifications_->GetApoNotificationRegistrationInfo(&descriptors, &count);
    const CoTaskMemPtr<APO_NOTIFICATION_DESCRIPTOR> owned(descriptors);
    // Every kind begins with its device. Those are released first, since the list below may fail to grow.
    for (const APO_NOTIFICATION_DESCRIPTOR& descriptor : std::span(descriptors, count))
        ComPtr<IMMDevice>::adopt(descriptor.audioSystemEffectsPropertyChange.device).reset();
    for (const APO_NOTIFICATION_DESCRIPTOR& descriptor : std::span(descriptors, count)) {
        const auto& wanted = descriptor.audioSystemEffectsPropertyChange;
        // Only this kind names a context. The others are stored with an empty GUID, which `notify`
        // also uses for them, so that the comparison there matches.
        const bool hasContext = descriptor.type == APO_NOTIFICATION_TYPE_SYSTEM_EFFECTS_PROPERTY_CHANGE;
        subscriptions_.push_back({descriptor.type, hasContext ? wanted.propertyStoreContext : GUID{}});
    }
    return result;
}

HRESULT Stream::negotiate(const Format& input, const Format& output) {
    const ComPtr<IAudioMediaType> in = makeMediaType(input);
    const ComPtr<IAudioMediaType> out = makeMediaType(output);
    ComPtr<IAudioMediaType> supported;
    const HRESULT result = apo_->IsOutputFormatSupported(in.get(), out.get(), supported.put());
    // Compared with S_OK and not by SUCCEEDED, because S_FALSE means that the object suggests
    // another format. That result is returned as it is, and the input is then not asked about.
    return result == S_OK ? apo_->IsInputFormatSupported(out.get(), in.get(), supported.put()) : result;
}

HRESULT Stream::lock(const Format& input, const Format& output, uint32_t maxFrames) {
    // The descriptors hold plain pointers, so this array keeps the media types alive during the
    // call.
    const ComPtr<IAudioMediaType> types[] = {makeMediaType(input), makeMediaType(output)};
    APO_CONNECTION_DESCRIPTOR in{APO_CONNECTION_BUFFER_TYPE_EXTERNAL, 0, maxFrames, types[0].get()};
    APO_CONNECTION_DESCRIPTOR out{APO_CONNECTION_BUFFER_TYPE_EXTERNAL, 0, maxFrames, types[1].get()};
    APO_CONNECTION_DESCRIPTOR* inputs[] = {&in};
    APO_CONNECTION_DESCRIPTOR* outputs[] = {&out};
    const HRESULT result =
        call(*configuration_, &IAudioProcessingObjectConfiguration::LockForProcess, 1, inputs, 1, outputs);
    // A second attempt that fails leaves the first lock in force, and the destructor must still
    // undo it.
    locked_ = locked_ || SUCCEEDED(result);
    return result;
}

HRESULT Stream::unlock() {
    // Cleared whatever the call returns, so the destructor does not unlock a second time.
    locked_ = false;
    return configuration_->UnlockForProcess();
}

APO_CONNECTION_PROPERTY Stream::process(float* input, void* output, uint32_t frames, APO_BUFFER_FLAGS flags) {
    APO_CONNECTION_PROPERTY in{reinterpret_cast<UINT_PTR>(input), frames, flags};
    // Starts with no frames and an invalid flag, so a valid result can only come from the object.
    // The samples themselves go to `output`.
    APO_CONNECTION_PROPERTY out{reinterpret_cast<UINT_PTR>(output), 0, BUFFER_INVALID};
    APO_CONNECTION_PROPERTY* inputs[] = {&in};
    APO_CONNECTION_PROPERTY* outputs[] = {&out};
    realTime_->APOProcess(1, inputs, 1, outputs);
    return out;
}

void Stream::set(const PROPERTYKEY& key, const PROPVARIANT& value, std::optional<Store> store) {
    // Without an explicit store the key decides, which never leads to the second effect store.
    // Naming that store on an endpoint without one throws before anything is written or announced.
    const Store target = store.value_or(storeOf(key));
    endpoint().store(target).write(key, value);
    // Comes after the write, so that an object that reads the store on being notified finds the
    // new value.
    notify(key, target);
}

void Stream::notify(const PROPERTYKEY& key, Store store) {
    if (!notifications_) {
        enumerator().announceChange(endpoint(), key);
        return;
    }
    APO_NOTIFICATION notification{};
    // Stays empty for an endpoint property, matching what `subscribe` recorded for that kind.
    GUID context{};
    if (store == Store::Endpoint) {
        notification.type = APO_NOTIFICATION_TYPE_ENDPOINT_PROPERTY_CHANGE;
        notification.audioEndpointPropertyChange = {&endpoint(), &endpoint().store(store), key};
    } else {
        context = store == Store::Effects ? QVAPO_FX_CONTEXT : QVAPO_FX_CONTEXT2;
        notification.type = APO_NOTIFICATION_TYPE_SYSTEM_EFFECTS_PROPERTY_CHANGE;
        notification.audioSystemEffectsPropertyChange = {
            &endpoint(), context, AUDIO_SYSTEMEFFECTS_PROPERTYSTORE_TYPE_USER, &endpoint().store(store), key};
    }
    // One call is made even if the same subscription was recorded twice. Without a match the value
    // stays written, but the object is not told.
    if (std::ranges::count(subscriptions_, Subscription{notification.type, context}) > 0)
        notifications_->HandleNotification(&notification);
}

HNSTIME Stream::latency() const {
    // Remains 0 if the object does not set it. The unit is 100 ns, so 10000 is 1 ms.
    HNSTIME time = 0;
    apo_->GetLatency(&time);
    return time;
}

std::vector<GUID> Stream::effects() const {
    const auto systemEffects = container<IAudioSystemEffects2>();
    GUID* list = nullptr;
    UINT count = 0;
    // Asking for the list also hands over the event by which the object can signal later changes.
    // An object without the interface, or a failed call, gives an empty list.
    if (!systemEffects || FAILED(systemEffects->GetEffectsList(&list, &count, effectsChanged_.get())))
        return {};
    const CoTaskMemPtr<GUID> owned(list);
    // The result is copied out before `owned` frees the object's array.
    return {list, list + count};
}

// A timeout of zero makes this a poll that never blocks. The object receives the event through
// `effects`, so that has to be called first.
bool Stream::effectsChanged() const { return WaitForSingleObject(effectsChanged_.get(), 0) == WAIT_OBJECT_0; }

}  // namespace qvapo::engine
