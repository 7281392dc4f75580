#include "Platform/Apo/Registration.h"

#include "Platform/Folders.h"
#include "Platform/RegistryKey.h"

namespace qvapo {
namespace {

HRESULT writeRecord(RegistryKey& key, const APO_REG_PROPERTIES& record) {
    const std::pair<LPCWSTR, DWORD> numbers[] = {
        {L"MajorVersion", record.u32MajorVersion},
        {L"MinorVersion", record.u32MinorVersion},
        {L"Flags", record.Flags},
        {L"MinInputConnections", record.u32MinInputConnections},
        {L"MaxInputConnections", record.u32MaxInputConnections},
        {L"MinOutputConnections", record.u32MinOutputConnections},
        {L"MaxOutputConnections", record.u32MaxOutputConnections},
        {L"MaxInstances", record.u32MaxInstances},
        {L"NumAPOInterfaces", record.u32NumAPOInterfaces},
    };
    const std::pair<LPCWSTR, std::wstring> texts[] = {
        {L"FriendlyName", record.szFriendlyName},
        {L"Copyright", record.szCopyrightInfo},
        {L"APOInterface0", widen(guidToString(record.iidAPOInterfaceList[0]))},
    };
    for (const auto& [name, number] : numbers)
        if (const HRESULT result = key.setNumber(name, number); FAILED(result))
            return result;
    for (const auto& [name, text] : texts)
        if (const HRESULT result = key.setText(name, text); FAILED(result))
            return result;
    return S_OK;
}

}  // namespace

std::wstring apoKeyPath(REFCLSID clsid) {
    return L"AudioEngine\\AudioProcessingObjects\\" + widen(guidToString(clsid));
}

HRESULT RegisterAPO(const APO_REG_PROPERTIES* properties) {
    RegistryKey key;
    HRESULT result = key.create(HKEY_CLASSES_ROOT, apoKeyPath(properties->clsid));
    if (FAILED(result))
        return result;
    result = writeRecord(key, *properties);
    if (FAILED(result))
        UnregisterAPO(properties->clsid);
    return result;
}

HRESULT UnregisterAPO(REFCLSID clsid) {
    return RegistryKey::deleteTree(HKEY_CLASSES_ROOT, apoKeyPath(clsid));
}

}  // namespace qvapo
