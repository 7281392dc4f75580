/*
 * Checks the Windows calls that the platform layer offers: registry, events, named memory mappings
 * and the COM class table. Registry keys, mapping names and registered classes outlast the call
 * that makes them, so the tests delete, unmap or revoke what they made and partly check that it is
 * gone. Two helpers open or create registry keys below HKEY_LOCAL_MACHINE; one returns the status,
 * the other checks it and returns the key.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Platform/Com/ComObject.h"
#include "Platform/Handle.h"

namespace qvapo::test {
namespace {

LSTATUS tryToOpen(LPCWSTR path, REGSAM view = 0) {
    HKEY key = nullptr;
    const LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | view, &key);
    RegCloseKey(key);
    return status;
}

HKEY create(LPCWSTR path, REGSAM access) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, access, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    return key;
}

TEST(Registry, KeepsValuesUntilTheirKeyIsDeleted) {
    const HKEY key = create(L"Test\\Parent\\Child", KEY_ALL_ACCESS);
    // Another spelling reaches the same key, as names ignore case; this handle may only read.
    const HKEY readOnly = create(L"TEST\\parent\\child", KEY_READ);
    const BYTE written[] = {1, 2, 3, 4};
    EXPECT_EQ(RegSetValueExW(readOnly, L"Flags", 0, REG_DWORD, written, 4), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegSetValueExW(key, L"Flags", 0, REG_DWORD, written, 4), ERROR_SUCCESS);

    // The size is one byte too small: the first query fails but sets it to 4, which the second
    // query then uses.
    DWORD value = 0, type = 0, size = 3;
    const auto query = [&](LPCWSTR name) {
        return RegQueryValueExW(readOnly, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    };
    EXPECT_EQ(query(L"flags"), ERROR_MORE_DATA);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(query(L"flags"), ERROR_SUCCESS);
    EXPECT_EQ(value, 0x04030201u);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(query(nullptr), ERROR_FILE_NOT_FOUND);

    // RegDeleteKeyW refuses a key that has subkeys, while RegDeleteTreeW takes them along. Handles
    // that are still open then answer ERROR_KEY_DELETED.
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"Test\\Parent"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Test\\Parent"), ERROR_SUCCESS);
    EXPECT_EQ(query(L"flags"), ERROR_KEY_DELETED);
    EXPECT_EQ(tryToOpen(L"Test\\Parent"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"Test"), ERROR_SUCCESS);
    RegCloseKey(key);
    RegCloseKey(readOnly);
}

TEST(Registry, TheTwoViewsOfSoftwareAreApart) {
    RegCloseKey(create(L"Software\\Narrow", KEY_WRITE | KEY_WOW64_32KEY));
    EXPECT_EQ(tryToOpen(L"SOFTWARE\\Narrow", KEY_WOW64_32KEY), ERROR_SUCCESS);
    EXPECT_EQ(tryToOpen(L"SOFTWARE\\Narrow", KEY_WOW64_64KEY), ERROR_FILE_NOT_FOUND);

    const HKEY software = create(L"SOFTWARE", KEY_READ | KEY_WOW64_32KEY);
    wchar_t name[16];
    DWORD length = std::size(name);
    ASSERT_EQ(RegEnumKeyExW(software, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, L"Narrow");
    EXPECT_EQ(RegEnumKeyExW(software, 1, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    RegCloseKey(software);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE");
}

TEST(Events, ADuplicateWakesAWaiterOnceAndFailsWhenClosed) {
    // Resets itself: one successful wait takes the signal, so the wait after the join times out.
    const UniqueHandle event(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    HANDLE duplicate = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), event.get(), GetCurrentProcess(), &duplicate,
                                EVENT_MODIFY_STATE, FALSE, 0));
    EXPECT_EQ(WaitForSingleObject(event.get(), 1), WAIT_TIMEOUT);

    std::thread signaller([&] { SetEvent(duplicate); });
    EXPECT_EQ(WaitForSingleObject(event.get(), INFINITE), WAIT_OBJECT_0);
    signaller.join();
    EXPECT_EQ(WaitForSingleObject(event.get(), 0), WAIT_TIMEOUT);

    EXPECT_TRUE(CloseHandle(duplicate));
    EXPECT_FALSE(SetEvent(duplicate));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_HANDLE});
}

TEST(Events, AManualEventStaysSignalledUntilReset) {
    // Manual reset and signalled from the start, so a wait does not take the signal.
    const UniqueHandle event(CreateEventW(nullptr, TRUE, TRUE, nullptr));
    EXPECT_EQ(WaitForSingleObject(event.get(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event.get(), 0), WAIT_OBJECT_0);
    ResetEvent(event.get());
    EXPECT_EQ(WaitForSingleObject(event.get(), 0), WAIT_TIMEOUT);
}

TEST(Mappings, ViewsShareMemoryThatLivesUntilTheLastIsGone) {
    const auto open = [] {
        return UniqueHandle(OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, L"Global\\Status"));
    };
    const auto map = [](const UniqueHandle& mapping, size_t bytes) {
        return static_cast<BYTE*>(MapViewOfFile(mapping.get(), FILE_MAP_ALL_ACCESS, 0, 0, bytes));
    };
    EXPECT_FALSE(open());

    UniqueHandle created(
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 76, L"Global\\Status"));
    // The mapping has 76 bytes, so 77 cannot be mapped; 0 asks for all of it.
    EXPECT_EQ(map(created, 77), nullptr);
    BYTE* first = map(created, 0);
    // The handle from open() is closed at the end of this statement, and created.reset() closes
    // the first one, so from then on only the views keep the memory.
    BYTE* second = map(open(), 76);
    created.reset();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(second[75], 0);
    first[75] = 7;
    EXPECT_TRUE(UnmapViewOfFile(first));
    EXPECT_EQ(second[75], 7);

    EXPECT_TRUE(UnmapViewOfFile(second));
    EXPECT_FALSE(UnmapViewOfFile(second));
    // With the last view gone, the name is gone too.
    EXPECT_FALSE(open());
}

/// Tells by its answer which factory was asked.
struct MarkedFactory final : ComObject<IClassFactory> {
    explicit MarkedFactory(HRESULT answer) : mark(answer) {}
    // Creates nothing and leaves the out pointer alone; only the returned code matters.
    HRESULT CreateInstance(IUnknown*, REFIID, void**) override { return mark; }
    HRESULT LockServer(BOOL) override { return S_OK; }

    const HRESULT mark;
};

TEST(ClassTable, TheLatestRegistrationAnswersUntilItIsRevoked) {
    constexpr CLSID kClass{42};
    const auto createWith = [](const CLSID& clsid) {
        void* object = nullptr;
        return CoCreateInstance(clsid, nullptr, CLSCTX_ALL, iidOf<IUnknown>(), &object);
    };
    DWORD cookies[2] = {};
    // 0 and 1 are S_OK and S_FALSE, both successes, and also serve as the index into cookies. The
    // factory's ComPtr ends with the statement, so the table has to hold its own reference.
    for (const HRESULT mark : {0, 1})
        CoRegisterClassObject(kClass, makeCom<MarkedFactory>(mark).get(), CLSCTX_INPROC_SERVER,
                              REGCLS_MULTIPLEUSE, &cookies[mark]);

    EXPECT_EQ(createWith(CLSID{43}), REGDB_E_CLASSNOTREG);
    // Newest first: 1 answers until it is revoked, then the older 0 answers again.
    for (const HRESULT mark : {1, 0}) {
        EXPECT_EQ(createWith(kClass), mark);
        EXPECT_EQ(CoRevokeClassObject(cookies[mark]), S_OK);
    }
    EXPECT_EQ(createWith(kClass), REGDB_E_CLASSNOTREG);
}

TEST(ClassTable, AThreadKeepsItsModelUntilItIsUninitialised) {
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
    CoUninitialize();
    // Two initialisations and one CoUninitialize leave one open, so the thread is still
    // multithreaded. The refused call does not count and needs no CoUninitialize.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE);
    CoUninitialize();
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    CoUninitialize();
}

}  // namespace
}  // namespace qvapo::test
