/*
 * Runs the DLL's registration and class factory code through a subclass that replaces the steps
 * that need a real DLL file. The registration test makes steps fail by setting fields of that
 * subclass, then reads the registry to see what is left. Factories come from static functions, so
 * what DllCanUnloadNow reports belongs to the module and not to one Server object.
 */
#include "Container/Server/DllModule.h"

#include <gtest/gtest.h>

#include "Container/RegistrationRecords.h"
#include "Container/Server/InfoInterfaces.h"
#include "Platform/Apo/Registration.h"
#include "Platform/Com/ComObject.h"
#include "Platform/RegistryKey.h"

namespace qvapo::test {
namespace {

/// The real scripts and the type library are resources of the DLL, and are tested there.
struct Server final : CAPOContainerDllModule {
    // Clears the registry for the next test. The Server part still exists here, so the base code
    // still reaches the overrides below.
    ~Server() { DllUnregisterServer(); }

    std::wstring modulePath() override { return L"QVAPO.dll"; }
    // Each script makes a key named after its resource id, so a test can see in the registry which
    // scripts left something behind.
    std::optional<std::wstring> loadScript(UINT id) override {
        return L"HKCR { Script" + std::to_wstring(id) + L" }";
    }
    HRESULT registerTypeLibrary() override { return typeLibraryResult; }
    HRESULT unregisterTypeLibrary() override { return S_OK; }
    HRESULT registerApo(const APO_REG_PROPERTIES& record) override {
        return record.clsid == refused ? E_ACCESSDENIED : RegisterAPO(&record);
    }

    CLSID refused{};
    HRESULT typeLibraryResult = S_OK;
};

bool exists(const std::wstring& path) { return SUCCEEDED(RegistryKey().open(HKEY_CLASSES_ROOT, path)); }

/// A character for each APO, in the order of registration.
std::string registeredApos() {
    std::string marks;
    for (const APO_REG_PROPERTIES& record : registrationRecords())
        marks += exists(apoKeyPath(record.clsid)) ? 'x' : '-';
    return marks;
}

TEST(DllModule, RegistersAllTheAposOrNone) {
    Server server;
    ASSERT_EQ(server.DllRegisterServer(), S_OK);
    EXPECT_EQ(registeredApos(), "xxxxxxx");

    // All seven keys are still there from the first run. The second run stops at this class and
    // removes only the first three, so four older keys survive.
    server.refused = CLSID_QVAPOMFX;
    EXPECT_EQ(server.DllRegisterServer(), E_ACCESSDENIED);
    EXPECT_EQ(registeredApos(), "---xxxx") << "it takes back what it wrote, and no more";
    EXPECT_EQ(server.DllUnregisterServer(), S_OK);
    EXPECT_EQ(registeredApos(), "-------");
    EXPECT_TRUE(exists(L"Script101"));
    EXPECT_FALSE(exists(L"Script222"));

    server.refused = {};
    server.typeLibraryResult = E_UNEXPECTED;
    EXPECT_EQ(server.DllRegisterServer(), E_UNEXPECTED);
    EXPECT_EQ(registeredApos(), "-------");
    EXPECT_TRUE(exists(L"Script222"));
}

ComPtr<IClassFactory> factoryOf(const CLSID& clsid) {
    ComPtr<IClassFactory> factory;
    EXPECT_EQ(Server::DllGetClassObject(clsid, iidOf<IClassFactory>(), factory.putVoid()), S_OK);
    return factory;
}

TEST(DllModule, ServesOnlyItsOwnClassesAndStaysWhileAnythingIsHeld) {
    ComPtr<IUnknown> object;
    EXPECT_EQ(Server::DllGetClassObject(APPID_QVAPO, iidOf<IUnknown>(), object.putVoid()),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(factoryOf(CLSID_QVAPOLFX), factoryOf(CLSID_QVAPOLFX));
    EXPECT_EQ(factoryOf(CLSID_QVAPOLFX)->CreateInstance(nullptr, IQVAPOGFX::kIid, object.putVoid()),
              E_NOINTERFACE);
    // Neither the factories above, which were temporaries, nor the failed creation may leave a
    // count behind.
    EXPECT_EQ(Server::DllCanUnloadNow(), S_OK);

    EXPECT_EQ(factoryOf(CLSID_EffectNodeInfoAEC)->CreateInstance(nullptr, IAPOInfo::kIid, object.putVoid()),
              S_OK);
    EXPECT_EQ(Server::DllCanUnloadNow(), S_FALSE);
    object.reset();
    // The factory pointer is gone after this statement, so the lock has to be kept by the module;
    // a pointer fetched anew can undo it.
    factoryOf(CLSID_QVAPOLFX)->LockServer(TRUE);
    EXPECT_EQ(Server::DllCanUnloadNow(), S_FALSE);
    factoryOf(CLSID_QVAPOLFX)->LockServer(FALSE);
    EXPECT_EQ(Server::DllCanUnloadNow(), S_OK);
}

TEST(DllModule, AnAggregatedContainerSharesTheOuterObjectsIdentityAndCount) {
    const auto outer = makeCom<ComObject<IUnknown>>();
    const auto factory = factoryOf(CLSID_QVAPOMFX);
    ComPtr<IUnknown> inner;
    // An aggregated object may only be asked for IUnknown at creation, because the outer object
    // needs the inner one's own, non-delegating IUnknown.
    EXPECT_EQ(factory->CreateInstance(outer.get(), IQVAPOMFX::kIid, inner.putVoid()), CLASS_E_NOAGGREGATION);
    ASSERT_EQ(factory->CreateInstance(outer.get(), iidOf<IUnknown>(), inner.putVoid()), S_OK);
    EXPECT_EQ(inner.as<IUnknown>(), inner);
    EXPECT_FALSE(inner.as<IQVAPOGFX>());

    auto apo = inner.as<IAudioProcessingObjectRT>();
    ASSERT_TRUE(apo);
    EXPECT_EQ(apo.as<IUnknown>().get(), outer.get());
    // detach() gives up the reference without releasing it, so this Release is the only one and
    // its result can be read. The 1 that remains is `outer`.
    EXPECT_EQ(apo.detach()->Release(), 1u) << "the count is the outer object's";
}

}  // namespace
}  // namespace qvapo::test
