/*
 * Wraps one registry handle and turns status codes into HRESULTs. A key is opened or created
 * first, and the reading and writing methods then work on the handle in key_. Readers return an
 * empty optional for a missing value and for one of another type alike.
 */
#include "Platform/RegistryKey.h"

namespace qvapo {
namespace {

/// A function, because Windows' macro evaluates its argument more than once.
HRESULT toResult(LSTATUS status) { return HRESULT_FROM_WIN32(status); }

}  // namespace

HRESULT RegistryKey::open(HKEY parent, const std::wstring& path, REGSAM access) {
    // The call below overwrites key_, so a handle still open there would be lost.
    close();
    return toResult(RegOpenKeyExW(parent, path.c_str(), 0, access, &key_));
}

HRESULT RegistryKey::create(HKEY parent, const std::wstring& path) {
    close();
    return toResult(RegCreateKeyExW(parent, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                    KEY_READ | KEY_WRITE, nullptr, &key_, nullptr));
}

HRESULT RegistryKey::deleteTree(HKEY parent, const std::wstring& path) {
    if (path.empty())
        return E_INVALIDARG;  // Windows would empty the parent
    const LSTATUS status = RegDeleteTreeW(parent, path.c_str());
    // A key that is already gone counts as deleted, so the call can be repeated.
    return status == ERROR_FILE_NOT_FOUND ? S_OK : toResult(status);
}

HRESULT RegistryKey::setText(LPCWSTR name, const std::wstring& text) {
    // The size is in bytes and includes the terminator: two characters are stored as three.
    return toResult(RegSetValueExW(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                   static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR))));
}

HRESULT RegistryKey::setNumber(LPCWSTR name, DWORD number) {
    return toResult(
        RegSetValueExW(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof(number)));
}

std::optional<std::wstring> RegistryKey::text(LPCWSTR name) const {
    DWORD type = 0, bytes = 0;
    // The first call fetches only type and size, so that the buffer can be made to fit.
    if (RegQueryValueExW(key_, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS || type != REG_SZ)
        return std::nullopt;
    std::wstring text(bytes / sizeof(WCHAR) + 1, L'\0');  // the stored text need not be terminated
    // bytes still holds the size from the first call. If the value has grown since then, this call
    // fails and no text is returned.
    if (RegQueryValueExW(key_, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text.data()), &bytes) !=
        ERROR_SUCCESS)
        return std::nullopt;
    // The spare character ensures that a null is found, and the text ends at the first one.
    return text.substr(0, text.find(L'\0'));
}

std::optional<DWORD> RegistryKey::number(LPCWSTR name) const {
    // bytes starts as the capacity, so a value longer than four bytes fails instead of overrunning
    // number.
    DWORD type = 0, number = 0, bytes = sizeof(number);
    const LSTATUS status =
        RegQueryValueExW(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(&number), &bytes);
    return status == ERROR_SUCCESS && type == REG_DWORD ? std::optional(number) : std::nullopt;
}

}  // namespace qvapo
