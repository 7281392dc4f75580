#pragma once

#include <optional>
#include <string>
#include <utility>

#include "Platform/Windows.h"

namespace qvapo {

/// An open registry key. A null value name is the key's default value.
class RegistryKey {
public:
    RegistryKey() = default;
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    ~RegistryKey() { close(); }

    HRESULT open(HKEY parent, const std::wstring& path, REGSAM access = KEY_READ);

    /// Opens the key for reading and writing, after creating it and its parents where they are missing.
    HRESULT create(HKEY parent, const std::wstring& path);

    /// Deletes a key with all below it. One that does not exist counts as deleted.
    static HRESULT deleteTree(HKEY parent, const std::wstring& path);

    HKEY get() const { return key_; }

    HRESULT setText(LPCWSTR name, const std::wstring& text);
    HRESULT setNumber(LPCWSTR name, DWORD number);
    std::optional<std::wstring> text(LPCWSTR name) const;
    std::optional<DWORD> number(LPCWSTR name) const;

private:
    void close() {
        if (key_)
            RegCloseKey(std::exchange(key_, nullptr));
    }

    HKEY key_ = nullptr;
};

}  // namespace qvapo
