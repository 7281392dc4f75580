#pragma once

// The interfaces of property stores, audio endpoints and their topology on Linux. Whoever plays the
// audio engine's part implements them.

#include "Platform/Com/Guid.h"

inline constexpr DWORD STGM_READ = 0;
inline constexpr DWORD STGM_WRITE = 1;
inline constexpr DWORD STGM_READWRITE = 2;

struct IPropertyStore : IUnknown {
    static constexpr IID kIid = qvapo::makeGuid("{886D8EEB-8CF2-4446-8D02-CDBA1DBDCF99}");

    virtual HRESULT GetCount(DWORD* count) = 0;
    virtual HRESULT GetAt(DWORD index, PROPERTYKEY* key) = 0;
    virtual HRESULT GetValue(REFPROPERTYKEY key, PROPVARIANT* value) = 0;
    virtual HRESULT SetValue(REFPROPERTYKEY key, REFPROPVARIANT value) = 0;
    virtual HRESULT Commit() = 0;
};

struct IServiceProvider : IUnknown {
    static constexpr IID kIid = qvapo::makeGuid("{6D5140C1-7436-11CE-8034-00AA006009FA}");

    virtual HRESULT QueryService(REFGUID service, REFIID iid, void** object) = 0;
};

enum EDataFlow : int32_t { eRender, eCapture, eAll };

enum ERole : int32_t { eConsole, eMultimedia, eCommunications };

enum EndpointFormFactor : int32_t {
    RemoteNetworkDevice,
    Speakers,
    LineLevel,
    Headphones,
    Microphone,
    Headset,
    Handset,
    UnknownDigitalPassthrough,
    SPDIF,
    DigitalAudioDisplayDevice,
    UnknownFormFactor
};

inline constexpr DWORD DEVICE_STATE_ACTIVE = 0x1;
inline constexpr DWORD DEVICE_STATE_DISABLED = 0x2;
inline constexpr DWORD DEVICE_STATE_NOTPRESENT = 0x4;
inline constexpr DWORD DEVICE_STATE_UNPLUGGED = 0x8;
inline constexpr DWORD DEVICE_STATEMASK_ALL = 0xF;

struct IMMDevice : IUnknown {
    static constexpr IID kIid = qvapo::makeGuid("{D666063F-1587-4E43-81F1-B948E807363F}");

    virtual HRESULT Activate(REFIID iid, DWORD context, PROPVARIANT* parameters, void** object) = 0;
    virtual HRESULT OpenPropertyStore(DWORD access, IPropertyStore** store) = 0;
    virtual HRESULT GetId(LPWSTR* id) = 0;
    virtual HRESULT GetState(DWORD* state) = 0;
};

struct IMMEndpoint : IUnknown {
    static constexpr IID kIid = qvapo::makeGuid("{1BE09788-6894-4089-8586-9A2A6C265AC5}");

    virtual HRESULT GetDataFlow(EDataFlow* flow) = 0;
};

struct IMMDeviceCollection : IUnknown {
    static constexpr IID kIid = qvapo::makeGuid("{0BD7A1BE-7A1A-44DB-8397-CC5392387B5E}");

    virtual HRESULT GetCount(UINT* count) = 0;
    virtual HRESULT Item(UINT index, IMMDevice** device) = 0;
};

struct IMMNotificationClient : IUnknown {
    static constexpr IID kIid = qvapo::makeGuid("{7991EEC9-7E89-4D85-8390-6C703CEC60C0}");

    virtual HRESULT OnDeviceStateChanged(LPCWSTR id, DWORD state) = 0;
    virtual HRESULT OnDeviceAdded(LPCWSTR id) = 0;
    virtual HRESULT OnDeviceRemoved(LPCWSTR id) = 0;
    virtual HRESULT OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR id) = 0;
    virtual HRESULT OnPropertyValueChanged(LPCWSTR id, PROPERTYKEY key) = 0;
};

struct IMMDeviceEnumerator : IUnknown {
    static constexpr IID kIid = qvapo::makeGuid("{A95664D2-9614-4F35-A746-DE8DB63617E6}");

    virtual HRESULT EnumAudioEndpoints(EDataFlow flow, DWORD stateMask, IMMDeviceCollection** devices) = 0;
    virtual HRESULT GetDefaultAudioEndpoint(EDataFlow flow, ERole role, IMMDevice** device) = 0;
    virtual HRESULT GetDevice(LPCWSTR id, IMMDevice** device) = 0;
    virtual HRESULT RegisterEndpointNotificationCallback(IMMNotificationClient* client) = 0;
    virtual HRESULT UnregisterEndpointNotificationCallback(IMMNotificationClient* client) = 0;
};

struct AUDIO_VOLUME_NOTIFICATION_DATA {
    GUID guidEventContext;
    BOOL bMuted;
    float fMasterVolume;
    UINT nChannels;
    float afChannelVolumes[1];
};

enum DataFlow : int32_t { In, Out };
enum PartType : int32_t { Connector, Subunit };
enum ConnectorType : int32_t;

struct IControlChangeNotify;
struct IControlInterface;
struct IDeviceTopology;
struct IPartsList;
struct ISubUnit;

struct IPart : IUnknown {
    static constexpr IID kIid = qvapo::makeGuid("{AE2DE0E4-5BCA-4F2D-AA46-5D13F8FDB3A9}");

    virtual HRESULT GetName(LPWSTR* name) = 0;
    virtual HRESULT GetLocalId(UINT* id) = 0;
    virtual HRESULT GetGlobalId(LPWSTR* id) = 0;
    virtual HRESULT GetPartType(PartType* type) = 0;
    virtual HRESULT GetSubType(GUID* subtype) = 0;
    virtual HRESULT GetControlInterfaceCount(UINT* count) = 0;
    virtual HRESULT GetControlInterface(UINT index, IControlInterface** control) = 0;
    virtual HRESULT EnumPartsIncoming(IPartsList** parts) = 0;
    virtual HRESULT EnumPartsOutgoing(IPartsList** parts) = 0;
    virtual HRESULT GetTopologyObjects(IDeviceTopology** topology) = 0;  // the plural is MinGW's spelling
    virtual HRESULT Activate(DWORD context, REFIID iid, void** object) = 0;
    virtual HRESULT RegisterControlChangeCallback(REFGUID iid, IControlChangeNotify* client) = 0;
    virtual HRESULT UnregisterControlChangeCallback(IControlChangeNotify* client) = 0;
};

struct IConnector : IUnknown {
    static constexpr IID kIid = qvapo::makeGuid("{9C2C4058-23F5-41DE-877A-DF3AF236A09E}");

    virtual HRESULT GetType(ConnectorType* type) = 0;
    virtual HRESULT GetDataFlow(DataFlow* flow) = 0;
    virtual HRESULT ConnectTo(IConnector* other) = 0;
    virtual HRESULT Disconnect() = 0;
    virtual HRESULT IsConnected(BOOL* connected) = 0;
    virtual HRESULT GetConnectedTo(IConnector** other) = 0;
    virtual HRESULT GetConnectorIdConnectedTo(LPWSTR* id) = 0;
    virtual HRESULT GetDeviceIdConnectedTo(LPWSTR* id) = 0;
};

struct IDeviceTopology : IUnknown {
    static constexpr IID kIid = qvapo::makeGuid("{2A07407E-6497-4A18-9787-32F79BD0D98F}");

    virtual HRESULT GetConnectorCount(UINT* count) = 0;
    virtual HRESULT GetConnector(UINT index, IConnector** connector) = 0;
    virtual HRESULT GetSubunitCount(UINT* count) = 0;
    virtual HRESULT GetSubunit(UINT index, ISubUnit** subunit) = 0;
    virtual HRESULT GetPartById(UINT id, IPart** part) = 0;
    virtual HRESULT GetDeviceId(LPWSTR* id) = 0;
    virtual HRESULT GetSignalPath(IPart* from, IPart* to, BOOL rejectMixedPaths, IPartsList** parts) = 0;
};
