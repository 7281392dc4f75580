#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// Folders, paths and files.

namespace qvapo {

/// The application-data folder that all users share. On Linux it is $ProgramData, or else the
/// temporary folder.
std::optional<std::filesystem::path> commonAppDataFolder();

/// Replaces each %NAME% by the environment variable of that name; an unknown name stays as it is.
std::wstring expandEnvironment(const std::wstring& text);

/// Narrow text (the thread's ANSI code page; UTF-8 on Linux) as wide text, into a caller's buffer.
/// Writes at most `capacity` characters, adds no terminator and returns how many it wrote.
size_t widenInto(wchar_t* wide, size_t capacity, std::string_view narrow);
std::wstring widen(std::string_view narrow);

/// Wide text as narrow text, in that same encoding.
std::string narrowed(std::wstring_view wide);

/// A wide text as a path, whatever the process's locale is.
std::filesystem::path toPath(const std::wstring& text);

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

/// As fopen; null on failure.
File openFile(const std::filesystem::path& path, const char* mode);

/// As fseek and ftell, but past 2 GiB as well.
bool seekFile(std::FILE* file, int64_t offset, int origin = SEEK_SET);
int64_t tellFile(std::FILE* file);

}  // namespace qvapo
