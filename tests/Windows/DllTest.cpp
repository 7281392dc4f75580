// The DLL as an installer and control software see it. The suite `Registered` runs after regsvr32 and
// `Unregistered` after regsvr32 /u. Nothing of the server is linked into this program.

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "Container/Server/DllModule.h"
#include "Container/Server/InfoInterfaces.h"
#include "Platform/Apo/MediaType.h"
#include "Platform/Apo/Registration.h"
#include "Platform/Com/Apartment.h"
#include "Platform/Com/ComObject.h"
#include "Platform/Folders.h"
#include "Platform/RegistryKey.h"

namespace qvapo::test {
namespace {

// One kind of container. The names that the tests expect are built from `kind`: GFX gives the
// class QVAPOContainerGFX, the friendly name CAPOContainerGFX and the type library's QVAPOGFX.
struct ContainerClass {
    std::wstring kind;
    CLSID clsid;
    IID marker;
};

const ContainerClass kContainers[] = {
    {L"GFX", CLSID_QVAPOGFX, IQVAPOGFX::kIid},    {L"LFX", CLSID_QVAPOLFX, IQVAPOLFX::kIid},
    {L"SFX", CLSID_QVAPOSFX, IQVAPOSFX::kIid},    {L"MFX", CLSID_QVAPOMFX, IQVAPOMFX::kIid},
    {L"EFX", CLSID_QVAPOEFX, IQVAPOEFX::kIid},    {L"OSFX", CLSID_QVAPOOSFX, IQVAPOOSFX::kIid},
    {L"OMFX", CLSID_QVAPOOMFX, IQVAPOOMFX::kIid},
};

// A COM class as the registry lists it: the default value of its CLSID key is `name` followed by "
// Class".
struct Class {
    std::wstring name;
    CLSID clsid;
    IID iid;  ///< an interface that tells it from the containers of other kinds
};

// The two info classes and the seven containers, nine in all. The registration and the
// unregistration tests both loop over this list, so a class added here is checked for its arrival
// and its removal.
std::vector<Class> allClasses() {
    std::vector<Class> classes{{L"CEffectNodeInfo", CLSID_EffectNodeInfo, IEffectNodeInfo::kIid},
                               {L"CEffectNodeInfoAEC", CLSID_EffectNodeInfoAEC, IAPOInfo::kIid}};
    for (const auto& [kind, clsid, marker] : kContainers)
        classes.push_back({L"QVAPOContainer" + kind, clsid, marker});
    return classes;
}

std::wstring textOf(const GUID& guid) { return widen(guidToString(guid)); }

// A missing key and a missing value give different texts, so a failed comparison shows which of
// the two it was. Without `name` it reads the default value of the key.
std::wstring registryText(const std::wstring& path, LPCWSTR name = nullptr) {
    RegistryKey key;
    return SUCCEEDED(key.open(HKEY_CLASSES_ROOT, path)) ? key.text(name).value_or(L"(no value)")
                                                        : L"(no key)";
}

// MEMBERID_NIL asks for the name of the type itself, any other id for that of a member. The caller
// owns the BSTR, so it is copied and then freed; a null one becomes an empty string.
std::wstring nameOf(ITypeInfo& type, MEMBERID member = MEMBERID_NIL) {
    BSTR name = nullptr;
    type.GetDocumentation(member, &name, nullptr, nullptr, nullptr);
    const std::wstring copy = name ? name : L"";
    SysFreeString(name);
    return copy;
}

// The type info owns the structure and takes it back here, so pointers inside the copy must not be
// followed. The callers use only its plain values: the GUID, the counts and the instance size.
TYPEATTR attributesOf(ITypeInfo& type) {
    TYPEATTR* attributes = nullptr;
    type.GetTypeAttr(&attributes);
    const TYPEATTR copy = *attributes;
    type.ReleaseTypeAttr(attributes);
    return copy;
}

/// The identifiers of a coclass's interfaces; the default one is marked with a star.
std::set<std::wstring> interfacesOf(ITypeInfo& coclass) {
    std::set<std::wstring> listed;
    for (UINT index = 0; index < attributesOf(coclass).cImplTypes; ++index) {
        HREFTYPE reference = 0;
        INT flags = 0;
        ComPtr<ITypeInfo> type;
        coclass.GetImplTypeFlags(index, &flags);
        // The reference is a handle that means something only to this type info, which then
        // resolves it to the interface's own description.
        coclass.GetRefTypeOfImplType(index, &reference);
        coclass.GetRefTypeInfo(reference, type.put());
        listed.insert(textOf(attributesOf(*type).guid) + (flags & IMPLTYPEFLAG_FDEFAULT ? L"*" : L""));
    }
    return listed;
}

std::map<std::wstring, LONG> enumeratorsOf(ITypeInfo& enumeration) {
    std::map<std::wstring, LONG> values;
    for (UINT index = 0; index < attributesOf(enumeration).cVars; ++index) {
        VARDESC* variable = nullptr;
        enumeration.GetVarDesc(index, &variable);
        // An enumerator is described as a constant, so its value lies behind lpvarValue, as a
        // 32-bit integer.
        values[nameOf(enumeration, variable->memid)] = variable->lpvarValue->lVal;
        enumeration.ReleaseVarDesc(variable);
    }
    return values;
}

// The names stay in the library's order and a vector holds them, so a comparison also notices
// methods that changed places.
std::vector<std::wstring> methodsOf(ITypeInfo& type) {
    std::vector<std::wstring> names;
    for (UINT index = 0; index < attributesOf(type).cFuncs; ++index) {
        FUNCDESC* function = nullptr;
        type.GetFuncDesc(index, &function);
        names.push_back(nameOf(type, function->memid));
        type.ReleaseFuncDesc(function);
    }
    return names;
}

// The apartment is a member of the fixture, so COM is initialised before a test's body runs and
// stays so until the COM pointers local to that body are released.
class Registered : public testing::Test {
protected:
    static HRESULT create(const CLSID& clsid, IUnknown* outer, const IID& iid, ComPtr<IUnknown>& object) {
        return CoCreateInstance(clsid, outer, CLSCTX_INPROC_SERVER, iid, object.putVoid());
    }

    // GetModuleHandleW neither loads the DLL nor adds a reference to it, so a class must have been
    // created before this is called. The export is called directly to learn the DLL's own answer,
    // without asking COM to unload anything.
    static HRESULT canUnloadNow() {
        const auto function = GetProcAddress(GetModuleHandleW(L"QVAPO.dll"), "DllCanUnloadNow");
        return reinterpret_cast<HRESULT(WINAPI*)()>(reinterpret_cast<void*>(function))();
    }

    /// The registered type library's types by name.
    static std::map<std::wstring, ComPtr<ITypeInfo>> types() {
        ComPtr<ITypeLib> library;
        std::map<std::wstring, ComPtr<ITypeInfo>> byName;
        // Without a registered library the map is empty. Looking a name up with [] then gives a
        // null pointer, which the tests check for before they use it.
        if (FAILED(LoadRegTypeLib(LIBID_QVAPODlllib, 1, 0, 1033, library.put())))
            return byName;
        for (UINT index = 0; index < library->GetTypeInfoCount(); ++index)
            if (ComPtr<ITypeInfo> type; SUCCEEDED(library->GetTypeInfo(index, type.put())))
                byName[nameOf(*type)] = type;
        return byName;
    }

private:
    const ComApartment apartment_{COINIT_MULTITHREADED};
};

TEST_F(Registered, TheAudioEngineFindsSevenApos) {
    for (const auto& [kind, clsid, marker] : kContainers) {
        RegistryKey key;
        ASSERT_EQ(key.open(HKEY_CLASSES_ROOT, L"AudioEngine\\AudioProcessingObjects\\" + textOf(clsid)),
                  S_OK);
        EXPECT_EQ(key.text(L"FriendlyName"), L"CAPOContainer" + kind);
        // The first interface registered for each container is its marker, the one that tells its
        // kind from the others.
        EXPECT_EQ(key.text(L"APOInterface0"), textOf(marker));
        EXPECT_EQ(key.number(L"Flags"), 5u);
        EXPECT_EQ(key.number(L"MaxInstances"), 0xFFFFFFFFu);
    }
}

TEST_F(Registered, TheScriptsHaveWrittenTheClassesAndTheAppId) {
    for (const auto& [name, clsid, iid] : allClasses()) {
        const std::wstring path = L"CLSID\\" + textOf(clsid);
        EXPECT_EQ(registryText(path), name + L" Class");
        // Only the end of the path is compared, since the folder depends on where the DLL was
        // registered.
        EXPECT_TRUE(registryText(path + L"\\InprocServer32").ends_with(L"\\QVAPO.dll"));
        EXPECT_EQ(registryText(path + L"\\InprocServer32", L"ThreadingModel"), L"Both");
    }
    EXPECT_EQ(registryText(L"AppID\\{3312143A-0731-47E6-8C33-C80512D71140}"), L"QVAPO");
    // The key named after the DLL leads to the AppID through a value, while the key named after
    // the id carries the plain name.
    EXPECT_EQ(registryText(L"AppID\\QVAPO.DLL", L"AppID"), textOf(APPID_QVAPO));
}

// For each class, the DLL must refuse to unload while an object lives and agree once both the lone
// and the aggregated one are gone. An object left over from one class would therefore fail the
// checks of the next.
TEST_F(Registered, EveryClassIsCreatedAloneAndAggregatedAndKeepsTheDllLoaded) {
    const auto outer = makeCom<ComObject<IUnknown>>();
    for (const auto& [name, clsid, iid] : allClasses()) {
        SCOPED_TRACE(narrowed(name));
        ComPtr<IUnknown> object, part;
        ASSERT_EQ(create(clsid, nullptr, iid, object), S_OK);
        EXPECT_EQ(canUnloadNow(), S_FALSE);

        // COM lets an aggregated object be created only through IUnknown; the interface proper is
        // asked for afterwards. The pointer still holds the lone object, which this call has to
        // replace for the S_OK below to come about.
        ASSERT_EQ(create(clsid, outer.get(), iidOf<IUnknown>(), object), S_OK);
        ASSERT_EQ(object->QueryInterface(iid, part.putVoid()), S_OK);
        // Asked for IUnknown, a part of an aggregate must answer with the outer object, since that
        // pointer is the identity of the whole.
        EXPECT_EQ(part.as<IUnknown>().get(), outer.get());
        // The part goes first: its interface belongs to the inner object, which `object` keeps
        // alive.
        part.reset();
        object.reset();
        EXPECT_EQ(canUnloadNow(), S_OK);
    }
}

TEST_F(Registered, ControlSoftwareLearnsTheEffectsOfADevice) {
    ComPtr<IUnknown> info;
    ASSERT_EQ(create(CLSID_EffectNodeInfo, nullptr, iidOf<IUnknown>(), info), S_OK);
    // The count passed is fixed at 2, so the array must hold two queries.
    const auto query = [&](EffectQuery* queries) {
        return info.as<IEffectNodeInfo>()->QuerySupportedEffectList({HWTYPE_HDA}, Speakers, eRender, 0, 2,
                                                                    queries);
    };
    // Each query starts with the opposite of the expected answer, 0 where 1 is due and 1 where 0
    // is, so an entry left untouched fails the test.
    EffectQuery queries[] = {{EFXNODE_ORIM_TAVON3D, 0}, {EFXNODE_ORIM_AEC, 1}};
    EXPECT_EQ(query(queries), S_OK);
    EXPECT_EQ(queries[0].IsSupported, 1);
    EXPECT_EQ(queries[1].IsSupported, 0);

    // These queries are constants in read-only memory, so the answers cannot be written into them.
    // The call must report that as E_FAIL instead of bringing the process down.
    static constexpr EffectQuery kReadOnly[] = {{EFXNODE_SWAP, 1}, {EFXNODE_EQ, 1}};
    EXPECT_EQ(query(const_cast<EffectQuery*>(kReadOnly)), E_FAIL);
}

TEST_F(Registered, TheTypeLibraryListsWhatEachContainerAnswers) {
    auto byName = types();
    for (const auto& [kind, clsid, marker] : kContainers) {
        SCOPED_TRACE(narrowed(kind));
        const ComPtr<ITypeInfo> coclass = byName[L"QVAPO" + kind];
        ASSERT_TRUE(coclass);
        EXPECT_EQ(textOf(attributesOf(*coclass).guid), textOf(clsid));

        ComPtr<IUnknown> container, part;
        ASSERT_EQ(create(clsid, nullptr, marker, container), S_OK);
        // The container was just created through its marker, so that one is known to be answered.
        // The star matches the mark that interfacesOf puts on the default interface.
        std::set<std::wstring> answered{textOf(marker) + L"*"};
        for (const IID& iid :
             {IAudioProcessingObject::kIid, IAudioProcessingObjectRT::kIid,
              IAudioProcessingObjectConfiguration::kIid, iidOf<IMMNotificationClient>(),
              IAudioSystemEffects::kIid, IAudioSystemEffects2::kIid, IAudioSystemEffectsCustomFormats::kIid})
            if (container->QueryInterface(iid, part.putVoid()) == S_OK)
                answered.insert(textOf(iid));
        // Sets are compared, so the library may neither leave out an interface that was answered
        // above nor list one that was not.
        EXPECT_EQ(interfacesOf(*coclass), answered);
    }
}

TEST_F(Registered, TheTypeLibraryPublishesTheVocabularyOfControlSoftware) {
    auto byName = types();
    // The lookups below dereference their entries, so a missing type has to end the test here.
    for (const auto name : {L"EffectNodeInfo", L"IAPOInfo", L"AUDIO_ARCH_NODE", L"APOINFO_HW_IDENTIFIER",
                            L"HWTYPE", L"__tagAPOHW_INFO", L"__tagQUERY_EFFECT_STRUCT", L"_uniPRODUCT_INFO"})
        ASSERT_TRUE(byName[name]) << narrowed(name);

    EXPECT_EQ(interfacesOf(*byName[L"EffectNodeInfo"]),
              (std::set{textOf(IAPOInfo::kIid), textOf(IEffectNodeInfo::kIid) + L"*"}));
    EXPECT_EQ(methodsOf(*byName[L"IAPOInfo"]),
              (std::vector<std::wstring>{L"GetLumoAlgoVersion", L"GetAPOFileVersion", L"GetAPOArchitecture",
                                         L"QuerySupportedEffectList"}));
    // Programs built from the library lay these structures out by its description, so their sizes
    // must not move.
    EXPECT_EQ(attributesOf(*byName[L"__tagAPOHW_INFO"]).cbSizeInstance, 28u);
    EXPECT_EQ(attributesOf(*byName[L"__tagQUERY_EFFECT_STRUCT"]).cbSizeInstance, 8u);

    auto nodes = enumeratorsOf(*byName[L"AUDIO_ARCH_NODE"]);
    // The size is checked before the lookup, because [] on a map adds an entry for a name it
    // lacks. Such an entry would be 0 and so fail the comparison with 35.
    EXPECT_EQ(nodes.size(), 61u);
    EXPECT_EQ(nodes[L"EFXNODE_TAVON_DTSNeoPC"], 35);
    auto hardware = enumeratorsOf(*byName[L"APOINFO_HW_IDENTIFIER"]);
    EXPECT_EQ(hardware.size(), 126u);
    EXPECT_EQ(hardware[L"APOINFO_HW_OEM_GENERIC"], 53);
}

TEST_F(Registered, EachContainerRefusesAtTheQuestionWhatItsLockRefuses) {
    // Stereo float at 32 bits, so that only the rate differs between the cases. The lambda returns
    // a value, which rules out ASSERT_EQ inside it.
    const auto mediaType = [](DWORD rate) {
        const WAVEFORMATEXTENSIBLE wave =
            makeExtensibleFormat(KSDATAFORMAT_SUBTYPE_IEEE_FLOAT, rate, 2, 32, 0x3);
        ComPtr<IAudioMediaType> type;
        EXPECT_EQ(CreateAudioMediaType(&wave.Format, sizeof wave, type.put()), S_OK);
        return type;
    };
    for (const auto& [kind, clsid, marker] : kContainers) {
        SCOPED_TRACE(narrowed(kind));
        ComPtr<IUnknown> object;
        ASSERT_EQ(create(clsid, nullptr, iidOf<IUnknown>(), object), S_OK);
        const auto apo = object.as<IAudioProcessingObject>();
        APOInitSystemEffects init{.APOInit = {sizeof init, clsid}};
        ASSERT_EQ(apo->Initialize(sizeof init, reinterpret_cast<BYTE*>(&init)), S_OK);

        // Each row holds a rate, the answer to the format question and the answer to the lock. The
        // two refusals carry different codes: 1 Hz is turned down as unsupported when asked and as
        // an invalid connection format when locked.
        for (const auto& [rate, question, lock] :
             {std::tuple{DWORD{48000}, S_OK, S_OK},
              {1, APOERR_FORMAT_NOT_SUPPORTED, APOERR_INVALID_CONNECTION_FORMAT},
              {4000000000, APOERR_FORMAT_NOT_SUPPORTED, APOERR_INVALID_CONNECTION_FORMAT}}) {
            SCOPED_TRACE(rate);
            const ComPtr<IAudioMediaType> type = mediaType(rate);
            ComPtr<IAudioMediaType> supported;
            EXPECT_EQ(apo->IsInputFormatSupported(nullptr, type.get(), supported.put()), question);
            EXPECT_EQ(apo->IsOutputFormatSupported(nullptr, type.get(), supported.put()), question);
            // The same question again, now with the format of the opposite side given. It equals
            // the requested one, so it must not change the answer.
            EXPECT_EQ(apo->IsInputFormatSupported(type.get(), type.get(), supported.put()), question);
            EXPECT_EQ(apo->IsOutputFormatSupported(type.get(), type.get(), supported.put()), question);

            // One descriptor serves as input and output. Its 480 frames are 10 ms at 48000 Hz.
            APO_CONNECTION_DESCRIPTOR connection{APO_CONNECTION_BUFFER_TYPE_EXTERNAL, 0, 480, type.get()};
            APO_CONNECTION_DESCRIPTOR* connections[] = {&connection};
            const auto configuration = object.as<IAudioProcessingObjectConfiguration>();
            EXPECT_EQ(configuration->LockForProcess(1, connections, 1, connections), lock);
            // The next rate uses the same object, so a lock that succeeded is undone first; a
            // refused one leaves nothing to undo.
            if (lock == S_OK) {
                EXPECT_EQ(configuration->UnlockForProcess(), S_OK);
            }
        }
        ComPtr<IAudioMediaType> supported;
        EXPECT_EQ(apo->IsInputFormatSupported(nullptr, nullptr, supported.put()), E_POINTER);
        EXPECT_EQ(apo->IsOutputFormatSupported(nullptr, nullptr, supported.put()), E_POINTER);
    }
}

// Expects "(no key)" and not "(no value)", so emptied keys left behind would fail too. It does
// without the fixture, as it creates no objects.
TEST(Unregistered, OnlyTheAppIdIsLeft) {
    for (const auto& [name, clsid, iid] : allClasses()) {
        EXPECT_EQ(registryText(L"CLSID\\" + textOf(clsid)), L"(no key)");
        EXPECT_EQ(registryText(apoKeyPath(clsid)), L"(no key)");
    }
    ComPtr<ITypeLib> library;
    // Only this code passes: a library that is still registered but fails to load would give
    // another.
    EXPECT_EQ(LoadRegTypeLib(LIBID_QVAPODlllib, 1, 0, 1033, library.put()), TYPE_E_LIBNOTREGISTERED);
    EXPECT_EQ(registryText(L"AppID\\" + textOf(APPID_QVAPO)), L"QVAPO");
}

}  // namespace
}  // namespace qvapo::test
