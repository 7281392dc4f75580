#include "Platform/Folders.h"

#include "Platform/Windows.h"

#ifdef _WIN32
#include <shlobj.h>
#endif

namespace qvapo {

std::wstring widen(std::string_view narrow) {
    std::wstring wide(narrow.size(), L'\0');
    wide.resize(widenInto(wide.data(), wide.size(), narrow));
    return wide;
}

// The Linux forms of the rest are in Posix/Folders.cpp.
#ifdef _WIN32

std::optional<std::filesystem::path> commonAppDataFolder() {
    wchar_t folder[MAX_PATH];
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder)))
        return std::nullopt;
    return folder;
}

std::wstring expandEnvironment(const std::wstring& text) {
    std::wstring expanded(ExpandEnvironmentStringsW(text.c_str(), nullptr, 0), L'\0');
    const DWORD length = ExpandEnvironmentStringsW(text.c_str(), expanded.data(), expanded.size());
    if (length == 0 || length > expanded.size())
        return text;
    expanded.resize(length - 1);
    return expanded;
}

size_t widenInto(wchar_t* wide, size_t capacity, std::string_view narrow) {
    narrow = narrow.substr(0, capacity);  // no byte gives more than one character
    if (narrow.empty())
        return 0;
    return MultiByteToWideChar(CP_THREAD_ACP, 0, narrow.data(), narrow.size(), wide, capacity);
}

std::string narrowed(std::wstring_view wide) {
    const auto convert = [&](char* bytes, int capacity) {
        return WideCharToMultiByte(CP_THREAD_ACP, 0, wide.data(), wide.size(), bytes, capacity, nullptr,
                                   nullptr);
    };
    std::string narrow(convert(nullptr, 0), '\0');
    convert(narrow.data(), narrow.size());
    return narrow;
}

std::filesystem::path toPath(const std::wstring& text) { return text; }

File openFile(const std::filesystem::path& path, const char* mode) {
    return File(_wfopen(path.c_str(), widen(mode).c_str()));
}

bool seekFile(std::FILE* file, int64_t offset, int origin) { return _fseeki64(file, offset, origin) == 0; }

int64_t tellFile(std::FILE* file) { return _ftelli64(file); }

#endif

}  // namespace qvapo
