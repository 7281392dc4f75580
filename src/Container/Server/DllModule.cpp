/*
 * Answers the COM server's calls for class objects, unloading and registration from one static map
 * of CLSIDs, registry scripts and class factories. Registration takes the APO records first, then
 * the AppID script, then the script of each class and last the type library; removal runs the
 * class scripts and the type library before it turns to the APO records. Script texts, the module
 * path and the type library calls come from virtual methods, so this order does not depend on how
 * a subclass gets them.
 */
#include "Container/Server/DllModule.h"

#include "Container/CreateContainer.h"
#include "Container/RegistrationRecords.h"
#include "Container/Server/EffectNodeInfo.h"
#include "Container/Server/Resources.h"
#include "Platform/Apo/Registration.h"
#include "Platform/Com/ClassFactory.h"
#include "Platform/Com/Registrar.h"
#include "Platform/Folders.h"

namespace qvapo {
namespace {

struct ObjectMapEntry {
    CLSID clsid;
    UINT script;
    ClassFactory factory;
};

// The kind is a template argument so that each one has its own function without parameters, which
// the map can hand to a ClassFactory.
template <ContainerKind Kind>
ComPtr<IUnknown> container() {
    return createContainer(Kind);
}

// The object inherits IUnknown through two interfaces, so a direct conversion would be ambiguous;
// going by way of IEffectNodeInfo picks one of them.
template <class Class>
ComPtr<IUnknown> information() {
    return ComPtr<IEffectNodeInfo>(makeCom<Class>());
}

constinit ObjectMapEntry objectMap[] = {
    {CLSID_QVAPOGFX, IDR_GFX_SCRIPT, ClassFactory(container<ContainerKind::GFX>)},
    {CLSID_QVAPOLFX, IDR_LFX_SCRIPT, ClassFactory(container<ContainerKind::LFX>)},
    {CLSID_QVAPOSFX, IDR_SFX_SCRIPT, ClassFactory(container<ContainerKind::SFX>)},
    {CLSID_QVAPOMFX, IDR_MFX_SCRIPT, ClassFactory(container<ContainerKind::MFX>)},
    {CLSID_QVAPOEFX, IDR_EFX_SCRIPT, ClassFactory(container<ContainerKind::EFX>)},
    {CLSID_QVAPOOSFX, IDR_OSFX_SCRIPT, ClassFactory(container<ContainerKind::OSFX>)},
    {CLSID_QVAPOOMFX, IDR_OMFX_SCRIPT, ClassFactory(container<ContainerKind::OMFX>)},
    {CLSID_EffectNodeInfo, IDR_EFFECT_NODE_INFO_SCRIPT, ClassFactory(information<CEffectNodeInfo>)},
    {CLSID_EffectNodeInfoAEC, IDR_EFFECT_NODE_INFO_AEC_SCRIPT, ClassFactory(information<CEffectNodeInfoAEC>)},
};

/// Tries every record, whatever the others give, and returns the last one's result.
HRESULT unregisterApos(std::span<const APO_REG_PROPERTIES> records) {
    // Remains the result for an empty span, as when the very first registration failed.
    HRESULT result = S_OK;
    for (const APO_REG_PROPERTIES& record : records)
        result = guarded([&] { return UnregisterAPO(record.clsid); });
    return result;
}

}  // namespace

HRESULT CAPOContainerDllModule::DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    for (ObjectMapEntry& entry : objectMap)
        if (entry.clsid == clsid)
            return entry.factory.QueryInterface(iid, object);
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT CAPOContainerDllModule::DllCanUnloadNow() { return moduleLockCount == 0 ? S_OK : S_FALSE; }

HRESULT CAPOContainerDllModule::DllRegisterServer() {
    const auto records = registrationRecords();
    // Counts the finished records and is advanced inside the lambda. If the fourth record fails,
    // it stays at 3 and the first three are taken back; if a script fails later, it is 7 and all
    // of them are.
    size_t registered = 0;
    const HRESULT result = guarded([&] {
        for (; registered < records.size(); ++registered)
            if (const HRESULT failure = registerApo(records[registered]); FAILED(failure))
                return failure;
        const HRESULT appId = runScript(IDR_APPID_SCRIPT, Direction::Register);
        return FAILED(appId) ? appId : updateClasses(Direction::Register);
    });
    if (FAILED(result))
        unregisterApos(records.first(registered));
    return result;
}

HRESULT CAPOContainerDllModule::DllUnregisterServer() {
    const HRESULT result = guarded([&] { return updateClasses(Direction::Unregister); });
    // A failure in a script or the type library ends the removal here, with the APO records still
    // registered.
    return FAILED(result) ? result : unregisterApos(registrationRecords());
}

HRESULT CAPOContainerDllModule::registerApo(const APO_REG_PROPERTIES& record) { return RegisterAPO(&record); }

// Stops at the first script that fails, so the type library is touched only after all of them have
// succeeded.
HRESULT CAPOContainerDllModule::updateClasses(Direction direction) {
    for (const ObjectMapEntry& entry : objectMap)
        if (const HRESULT result = runScript(entry.script, direction); FAILED(result))
            return result;
    return direction == Direction::Register ? registerTypeLibrary() : unregisterTypeLibrary();
}

HRESULT CAPOContainerDllModule::runScript(UINT resourceId, Direction direction) {
    const std::optional<std::wstring> script = loadScript(resourceId);
    if (!script)
        return E_FAIL;
    // Both directions get the same text and the same values, so that removal names the keys that
    // registration wrote.
    const ScriptReplacements replacements{{L"MODULE", modulePath()},
                                          {L"APPID", widen(guidToString(APPID_QVAPO))}};
    return (direction == Direction::Register ? registerScript : unregisterScript)(*script, replacements);
}

}  // namespace qvapo
