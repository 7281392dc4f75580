/*
 * Declares the binary contract between Windows' audio engine and an APO. The engine initialises an
 * object with one of three structures, negotiates formats through IAudioMediaType, locks it with
 * connection descriptors, and then calls APOProcess until it unlocks it. Further interfaces let an
 * object report its effects, offer formats, follow settings and notifications, and write to the
 * log. Adding, removing or reordering a virtual method or a field breaks callers without a compile
 * error.
 */
#pragma once

// What the audio engine and an audio processing object (APO) say to each other. Method order and field
// order are Windows' binary interface.

#include "Platform/Audio.h"

namespace qvapo {

// The codes have the top bit set, so as a signed HRESULT they are negative and FAILED() holds for
// them. The cast is needed because the literal does not fit a signed 32-bit number.
inline constexpr auto APOERR_ALREADY_INITIALIZED = static_cast<HRESULT>(0x887D0001);
inline constexpr auto APOERR_NOT_INITIALIZED = static_cast<HRESULT>(0x887D0002);
inline constexpr auto APOERR_FORMAT_NOT_SUPPORTED = static_cast<HRESULT>(0x887D0003);
inline constexpr auto APOERR_ALREADY_UNLOCKED = static_cast<HRESULT>(0x887D0006);
inline constexpr auto APOERR_NUM_CONNECTIONS_INVALID = static_cast<HRESULT>(0x887D0007);
inline constexpr auto APOERR_INVALID_OUTPUT_MAXFRAMECOUNT = static_cast<HRESULT>(0x887D0008);
inline constexpr auto APOERR_INVALID_CONNECTION_FORMAT = static_cast<HRESULT>(0x887D0009);
inline constexpr auto APOERR_APO_LOCKED = static_cast<HRESULT>(0x887D000A);

// Formats and connections.

struct UNCOMPRESSEDAUDIOFORMAT {
    GUID guidFormatType;
    DWORD dwSamplesPerFrame;
    // The container can be wider than the sample: 24 valid bits in 32 give 4 here and 24 in the
    // next field.
    DWORD dwBytesPerSampleContainer;
    DWORD dwValidBitsPerSample;
    FLOAT fFramesPerSecond;
    // One bit per speaker, so front left and front right are 0x3.
    DWORD dwChannelMask;
};

/// What IAudioMediaType::IsEqual finds equal: the subtype, the sample layout, the bytes behind them.
inline constexpr DWORD AUDIOMEDIATYPE_EQUAL_FORMAT_TYPES = 0x2;
// The flags are separate bits of the DWORD that IsEqual fills; all three together are 0xE.
inline constexpr DWORD AUDIOMEDIATYPE_EQUAL_FORMAT_DATA = 0x4;
inline constexpr DWORD AUDIOMEDIATYPE_EQUAL_FORMAT_USER_DATA = 0x8;

struct IAudioMediaType : IUnknown {
    // The identifier that QueryInterface is asked for. Being static, it takes no room in the
    // object or its method table.
    static constexpr IID kIid = makeGuid("{4E997F73-B71F-4798-873B-ED7DFCF15B4D}");

    virtual HRESULT STDMETHODCALLTYPE IsCompressedFormat(BOOL* compressed) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsEqual(IAudioMediaType* other, DWORD* flags) = 0;
    // The format belongs to the media type: do not free it, and hold a reference while using it.
    // Its cbSize tells how many bytes follow the structure, so copying sizeof(WAVEFORMATEX) alone
    // would cut off an extensible format.
    virtual const WAVEFORMATEX* STDMETHODCALLTYPE GetAudioFormat() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetUncompressedAudioFormat(UNCOMPRESSEDAUDIOFORMAT* format) = 0;
};

// The fixed 32-bit type keeps the enumeration as wide as the field that Windows expects.
enum APO_CONNECTION_BUFFER_TYPE : int32_t {
    APO_CONNECTION_BUFFER_TYPE_ALLOCATED,
    APO_CONNECTION_BUFFER_TYPE_EXTERNAL,
    APO_CONNECTION_BUFFER_TYPE_DEPENDANT
};

struct APO_CONNECTION_DESCRIPTOR {
    APO_CONNECTION_BUFFER_TYPE Type;
    // An address held as an integer, so its size follows the platform's pointers.
    UINT_PTR pBuffer;
    // The most frames that one APOProcess call will bring, so buffers can be sized from it at
    // lock.
    UINT32 u32MaxFrameCount;
    // A plain pointer: copying the descriptor adds no reference.
    IAudioMediaType* pFormat;
    UINT32 u32Signature;
};

// Registration.

enum APO_FLAG : int32_t {
    APO_FLAG_NONE = 0x0,
    APO_FLAG_INPLACE = 0x1,
    APO_FLAG_SAMPLESPERFRAME_MUST_MATCH = 0x2,
    APO_FLAG_FRAMESPERSECOND_MUST_MATCH = 0x4,
    APO_FLAG_BITSPERSAMPLE_MUST_MATCH = 0x8
};

// Without this, combining two flags gives an int, which C++ does not convert back to the
// enumeration. The operands are made integers first, so the operator does not call itself.
// In-place with matching samples per frame is 0x1 | 0x2 = 0x3.
constexpr APO_FLAG operator|(APO_FLAG a, APO_FLAG b) { return APO_FLAG{int32_t{a} | int32_t{b}}; }

struct APO_REG_PROPERTIES {
    CLSID clsid;
    APO_FLAG Flags;
    // Room for 255 characters and the terminating zero.
    WCHAR szFriendlyName[256];
    WCHAR szCopyrightInfo[256];
    UINT32 u32MajorVersion;
    UINT32 u32MinorVersion;
    UINT32 u32MinInputConnections;
    UINT32 u32MaxInputConnections;
    UINT32 u32MinOutputConnections;
    UINT32 u32MaxOutputConnections;
    UINT32 u32MaxInstances;
    UINT32 u32NumAPOInterfaces;
    // The first element of a list whose length is u32NumAPOInterfaces. More than one needs a
    // larger allocation: three take 1092 + 2 * 16 = 1124 bytes.
    IID iidAPOInterfaceList[1];
};

// Initialisation. The size tells the three structures apart.

inline constexpr GUID AUDIO_SIGNALPROCESSINGMODE_DEFAULT = makeGuid("{C18E2F7E-933D-4965-B7D1-1EEF228D2AF3}");
inline constexpr GUID AUDIO_SIGNALPROCESSINGMODE_RAW = makeGuid("{9E90EA20-B493-4FD1-A1A8-7E1361A956CF}");
inline constexpr GUID AUDIO_SIGNALPROCESSINGMODE_COMMUNICATIONS =
    makeGuid("{98951333-B9CD-48B1-A0A3-FF40682D73F7}");
inline constexpr GUID AUDIO_SIGNALPROCESSINGMODE_SPEECH = makeGuid("{FC1CFC9B-B9D6-4CFA-B5E0-4BB2166878B2}");
inline constexpr GUID AUDIO_SIGNALPROCESSINGMODE_MEDIA = makeGuid("{4780004E-7133-41D8-8C74-660DADD2C0EE}");
inline constexpr GUID AUDIO_SIGNALPROCESSINGMODE_MOVIE = makeGuid("{B26FEB0D-EC94-477C-9494-D1AB8E753F6E}");
inline constexpr GUID AUDIO_SIGNALPROCESSINGMODE_NOTIFICATION =
    makeGuid("{9CF2A70B-F377-403B-BD6B-360863E0355C}");

struct APOInitBaseStruct {
    // The size of the whole structure that begins with this base, not of the base alone. Read it
    // before any field that lies beyond the base.
    UINT32 cbSize;
    CLSID clsid;
};

struct APOInitSystemEffects {
    APOInitBaseStruct APOInit;
    IPropertyStore* pAPOEndpointProperties;
    IPropertyStore* pAPOSystemEffectsProperties;
    void* pReserved;
    IMMDeviceCollection* pDeviceCollection;
};

// Begins with the same fields as APOInitSystemEffects, so code for the shorter form can read the
// common part.
struct APOInitSystemEffects2 {
    APOInitBaseStruct APOInit;
    IPropertyStore* pAPOEndpointProperties;
    IPropertyStore* pAPOSystemEffectsProperties;
    void* pReserved;
    IMMDeviceCollection* pDeviceCollection;
    // An index into pDeviceCollection.
    UINT nSoftwareIoDeviceInCollection;
    UINT nSoftwareIoConnectorIndex;
    // One of the AUDIO_SIGNALPROCESSINGMODE identifiers, compared by value.
    GUID AudioProcessingMode;
    // Set when the object is created only to be asked about its effects and will not process
    // audio.
    BOOL InitializeForDiscoveryOnly;
};

// Not an extension of the second form: a service provider stands where the effects' property store
// was, and the reserved field is gone. It is also smaller, 60 bytes against 64 on 32-bit Windows,
// so test for the exact size and not for "at least".
struct APOInitSystemEffects3 {
    APOInitBaseStruct APOInit;
    IPropertyStore* pAPOEndpointProperties;
    IServiceProvider* pServiceProvider;
    IMMDeviceCollection* pDeviceCollection;
    UINT nSoftwareIoDeviceInCollection;
    UINT nSoftwareIoConnectorIndex;
    GUID AudioProcessingMode;
    BOOL InitializeForDiscoveryOnly;
};

// The interfaces of every APO.

struct IAudioProcessingObject : IUnknown {
    static constexpr IID kIid = makeGuid("{FD7F2B29-24D0-4B5C-B177-592C39F9CA10}");

    virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
    // Counted in units of 100 ns, so 10 ms is 100000.
    virtual HRESULT STDMETHODCALLTYPE GetLatency(HNSTIME* time) = 0;
    // The callee allocates the structure with CoTaskMemAlloc and the caller frees it.
    virtual HRESULT STDMETHODCALLTYPE GetRegistrationProperties(APO_REG_PROPERTIES** properties) = 0;
    // The data is untyped; its cbSize selects the structure to read it as.
    virtual HRESULT STDMETHODCALLTYPE Initialize(UINT32 dataSize, BYTE* data) = 0;
    // `opposite` is the format on the other side of the object. S_OK accepts the request, while
    // S_FALSE offers another format in `supported`. The caller releases what it receives there.
    virtual HRESULT STDMETHODCALLTYPE IsInputFormatSupported(IAudioMediaType* opposite,
                                                             IAudioMediaType* requested,
                                                             IAudioMediaType** supported) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsOutputFormatSupported(IAudioMediaType* opposite,
                                                              IAudioMediaType* requested,
                                                              IAudioMediaType** supported) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInputChannelCount(UINT32* count) = 0;
};

// Called on the engine's real-time thread, so implementations must not block, allocate or wait for
// a lock.
struct IAudioProcessingObjectRT : IUnknown {
    static constexpr IID kIid = makeGuid("{9E1D6A6D-DDBC-4E95-A4C7-AD64BA37846C}");

    // There is no result, so a failure cannot be reported from here; whatever can fail belongs in
    // LockForProcess.
    virtual void STDMETHODCALLTYPE APOProcess(UINT32 inputCount, APO_CONNECTION_PROPERTY** inputs,
                                              UINT32 outputCount, APO_CONNECTION_PROPERTY** outputs) = 0;
    // The two counts differ only where the object changes the rate: 480 frames out at 48 kHz need
    // 160 in at 16 kHz.
    virtual UINT32 STDMETHODCALLTYPE CalcInputFrames(UINT32 outputFrames) = 0;
    virtual UINT32 STDMETHODCALLTYPE CalcOutputFrames(UINT32 inputFrames) = 0;
};

struct IAudioProcessingObjectConfiguration : IUnknown {
    static constexpr IID kIid = makeGuid("{0E5ED805-ABA6-49C3-8F9A-2B8C889C4FA8}");

    // Fixes the formats and the largest frame count until the unlock, which makes it the place to
    // reserve memory for APOProcess. Each array holds pointers to descriptors, not the descriptors
    // themselves.
    virtual HRESULT STDMETHODCALLTYPE LockForProcess(UINT32 inputCount, APO_CONNECTION_DESCRIPTOR** inputs,
                                                     UINT32 outputCount,
                                                     APO_CONNECTION_DESCRIPTOR** outputs) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnlockForProcess() = 0;
};

// System effects.

struct IAudioSystemEffects : IUnknown {
    // The interface adds no methods. That QueryInterface finds it is the whole message: the object
    // is a system effect.
    static constexpr IID kIid = makeGuid("{5FA00F27-ADD6-499A-8A9D-6B98521FA75B}");
};

struct IAudioSystemEffects2 : IAudioSystemEffects {
    using ComBase = IAudioSystemEffects;
    // Has its own identifier, though its method table begins with the parent's, so one pointer can
    // serve both.
    static constexpr IID kIid = makeGuid("{BAFE99D2-7436-44CE-9E0E-4D89AFBFFF56}");

    // The callee allocates the array with CoTaskMemAlloc and the caller frees it. The event is for
    // the object to signal when the list changes.
    virtual HRESULT STDMETHODCALLTYPE GetEffectsList(GUID** effects, UINT* count, HANDLE changedEvent) = 0;
};

struct IAudioSystemEffectsCustomFormats : IUnknown {
    static constexpr IID kIid = makeGuid("{B1176E34-BB7F-4F05-BEBD-1B18A534E097}");

    virtual HRESULT STDMETHODCALLTYPE GetFormatCount(UINT* count) = 0;
    // Indexes run from 0 to one less than GetFormatCount reports. The caller releases the format.
    virtual HRESULT STDMETHODCALLTYPE GetFormat(UINT index, IAudioMediaType** format) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFormatRepresentation(UINT index, LPWSTR* text) = 0;
};

enum AUDIO_SYSTEMEFFECT_STATE : int32_t { AUDIO_SYSTEMEFFECT_STATE_OFF, AUDIO_SYSTEMEFFECT_STATE_ON };

struct AUDIO_SYSTEMEFFECT {
    GUID id;
    BOOL canSetState;
    AUDIO_SYSTEMEFFECT_STATE state;
};

// The stores of effect settings.

enum AUDIO_SYSTEMEFFECTS_PROPERTYSTORE_TYPE : int32_t {
    AUDIO_SYSTEMEFFECTS_PROPERTYSTORE_TYPE_DEFAULT,
    AUDIO_SYSTEMEFFECTS_PROPERTYSTORE_TYPE_USER,
    AUDIO_SYSTEMEFFECTS_PROPERTYSTORE_TYPE_VOLATILE
};

struct IAudioSystemEffectsPropertyChangeNotificationClient : IUnknown {
    static constexpr IID kIid = makeGuid("{20049D40-56D5-400E-A2EF-385599FEED49}");

    // The key is passed by value, all 20 bytes of it. On 32-bit Windows the callee clears the
    // stack, so taking it by reference would unbalance the caller.
    virtual HRESULT STDMETHODCALLTYPE OnPropertyChanged(AUDIO_SYSTEMEFFECTS_PROPERTYSTORE_TYPE type,
                                                        PROPERTYKEY key) = 0;
};

/// Activated on an endpoint, with a context's CLSID as the parameter.
struct IAudioSystemEffectsPropertyStore : IUnknown {
    static constexpr IID kIid = makeGuid("{302AE7F9-D7E0-43E4-971B-1F8293613D2A}");

    // `access` is an STGM mode such as STGM_READ. The caller releases the store.
    virtual HRESULT STDMETHODCALLTYPE OpenDefaultPropertyStore(DWORD access, IPropertyStore** store) = 0;
    virtual HRESULT STDMETHODCALLTYPE OpenUserPropertyStore(DWORD access, IPropertyStore** store) = 0;
    virtual HRESULT STDMETHODCALLTYPE OpenVolatilePropertyStore(DWORD access, IPropertyStore** store) = 0;
    virtual HRESULT STDMETHODCALLTYPE ResetUserPropertyStore() = 0;
    virtual HRESULT STDMETHODCALLTYPE ResetVolatilePropertyStore() = 0;
    // Pair each registration with a call of the method below, using the same client pointer,
    // before the client goes away.
    virtual HRESULT STDMETHODCALLTYPE
    RegisterPropertyChangeNotification(IAudioSystemEffectsPropertyChangeNotificationClient* client) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    UnregisterPropertyChangeNotification(IAudioSystemEffectsPropertyChangeNotificationClient* client) = 0;
};

// Notifications.

enum APO_NOTIFICATION_TYPE : int32_t {
    APO_NOTIFICATION_TYPE_NONE,
    APO_NOTIFICATION_TYPE_ENDPOINT_VOLUME,
    APO_NOTIFICATION_TYPE_ENDPOINT_PROPERTY_CHANGE,
    APO_NOTIFICATION_TYPE_SYSTEM_EFFECTS_PROPERTY_CHANGE
};

/// One kind of notification that an APO asks for. It holds a reference to its device.
struct APO_NOTIFICATION_DESCRIPTOR {
    struct Endpoint {
        IMMDevice* device;
    };
    struct EffectStore {
        IMMDevice* device;
        // Selects whose settings are watched; an endpoint can have stores for several contexts.
        GUID propertyStoreContext;
    };

    // Tells which member of the union holds the data. Set it together with that member, as nothing
    // else records the choice.
    APO_NOTIFICATION_TYPE type;
    union {
        EffectStore audioSystemEffectsPropertyChange;  // first, so that {} clears the whole union
        Endpoint audioEndpointVolume;
        Endpoint audioEndpointPropertyChange;
    };
};

struct AUDIO_ENDPOINT_VOLUME_CHANGE_NOTIFICATION {
    // Borrowed for the duration of the notification: add a reference to keep it longer.
    IMMDevice* endpoint;
    AUDIO_VOLUME_NOTIFICATION_DATA* volume;
};

struct AUDIO_ENDPOINT_PROPERTY_CHANGE_NOTIFICATION {
    IMMDevice* endpoint;
    IPropertyStore* propertyStore;
    // Names the property that changed but does not carry its value, which is read from the store.
    PROPERTYKEY propertyKey;
};

struct AUDIO_SYSTEMEFFECTS_PROPERTY_CHANGE_NOTIFICATION {
    IMMDevice* endpoint;
    GUID propertyStoreContext;
    AUDIO_SYSTEMEFFECTS_PROPERTYSTORE_TYPE propertyStoreType;
    IPropertyStore* propertyStore;
    PROPERTYKEY propertyKey;
};

struct APO_NOTIFICATION {
    // Check this before touching the union. The members are laid out differently after their first
    // pointer, so reading the wrong one takes one kind of data for another.
    APO_NOTIFICATION_TYPE type;
    union {
        AUDIO_SYSTEMEFFECTS_PROPERTY_CHANGE_NOTIFICATION audioSystemEffectsPropertyChange;
        AUDIO_ENDPOINT_VOLUME_CHANGE_NOTIFICATION audioEndpointVolumeChange;
        AUDIO_ENDPOINT_PROPERTY_CHANGE_NOTIFICATION audioEndpointPropertyChange;
    };
};

struct IAudioProcessingObjectNotifications : IUnknown {
    static constexpr IID kIid = makeGuid("{56B0C76F-02FD-4B21-A52E-9F8219FC86E4}");

    // The callee allocates the array with CoTaskMemAlloc and adds a reference to each device in
    // it; the caller releases the devices and frees the array.
    virtual HRESULT STDMETHODCALLTYPE
    GetApoNotificationRegistrationInfo(APO_NOTIFICATION_DESCRIPTOR** descriptors, DWORD* count) = 0;
    virtual void STDMETHODCALLTYPE HandleNotification(APO_NOTIFICATION* notification) = 0;
};

// Logging.

inline constexpr GUID SID_AudioProcessingObjectLoggingService =
    makeGuid("{8B8008AF-09F9-456E-A173-BDB58499BCE7}");

// Lower numbers are more important, so a threshold lets through the levels at or below it.
enum APO_LOG_LEVEL : int32_t {
    APO_LOG_LEVEL_ALWAYS,
    APO_LOG_LEVEL_CRITICAL,
    APO_LOG_LEVEL_ERROR,
    APO_LOG_LEVEL_WARNING,
    APO_LOG_LEVEL_INFO,
    APO_LOG_LEVEL_VERBOSE
};

struct IAudioProcessingObjectLoggingService : IUnknown {
    // The service is obtained through the pServiceProvider of APOInitSystemEffects3, with the SID
    // above.
    static constexpr IID kIid = makeGuid("{698F0107-1745-4708-95A5-D84478A62A65}");

    /// The format is Windows' wide printf, where "%s" takes a wide string, as "%ls" does. A variadic
    /// method always has the C calling convention.
    virtual void ApoLog(APO_LOG_LEVEL level, LPCWSTR format, ...) = 0;
};

#if defined(_WIN32) && !defined(_WIN64)
// These sizes hold where pointers take 4 bytes. Here the base is 4 + 16 = 20 bytes, and four
// pointers bring it to 36. A field added, dropped or padded differently stops the build instead of
// shifting what the engine reads.
static_assert(sizeof(APOInitSystemEffects) == 36);
static_assert(sizeof(APOInitSystemEffects2) == 64);
static_assert(sizeof(APOInitSystemEffects3) == 60);
// The type takes 4 bytes, and the union is as large as its effect store: a 4-byte pointer and a
// 16-byte GUID.
static_assert(sizeof(APO_NOTIFICATION_DESCRIPTOR) == 24);
static_assert(sizeof(APO_CONNECTION_DESCRIPTOR) == 20);
static_assert(sizeof(APO_CONNECTION_PROPERTY) == 16);
static_assert(sizeof(APO_REG_PROPERTIES) == 1092);
static_assert(sizeof(UNCOMPRESSEDAUDIOFORMAT) == 36);
static_assert(sizeof(AUDIO_SYSTEMEFFECT) == 24);
#endif

}  // namespace qvapo
