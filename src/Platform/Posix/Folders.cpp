/*
 * Converts text between wide characters and UTF-8 and builds the folder lookups, paths and files
 * on POSIX from it. Wide text passes through narrowed before it reaches the environment or a path,
 * and widenInto decodes the other way.
 */
#include "Platform/Folders.h"

#include <bit>
#include <cstdlib>

namespace qvapo {

std::string narrowed(std::wstring_view wide) {
    std::string bytes;
    for (const char32_t code : wide) {
        // Each threshold passed adds one byte after the lead byte. U+20AC passes two, so 0xFF80 >>
        // 2 has the low byte 0xE0, the lead byte becomes 0xE2, and 0x82 and 0xAC follow.
        const int trailing = (code >= 0x80) + (code >= 0x800) + (code >= 0x10000);
        const unsigned lead = trailing == 0 ? 0 : 0xFF80u >> trailing;
        bytes += static_cast<char>(lead | code >> 6 * trailing);
        for (int i = trailing - 1; i >= 0; --i)
            bytes += static_cast<char>(0x80 | (code >> 6 * i & 0x3F));
    }
    return bytes;
}

std::optional<std::filesystem::path> commonAppDataFolder() {
    if (const char* folder = std::getenv("ProgramData"))
        return folder;
    std::error_code error;
    std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    // The error overload does not throw, so a missing temporary folder comes back as an empty
    // optional.
    return error ? std::nullopt : std::optional(folder);
}

std::wstring expandEnvironment(const std::wstring& text) {
    std::wstring expanded = text;
    for (size_t open = expanded.find(L'%'); open != std::wstring::npos;) {
        const size_t close = expanded.find(L'%', open + 1);
        if (close == std::wstring::npos)
            break;
        const char* value = std::getenv(narrowed(expanded.substr(open + 1, close - open - 1)).c_str());
        if (!value) {
            // An unset name stays in the text, and its closing percent sign may open the next
            // name: with A unset, %A%B% still looks up B.
            open = close;
            continue;
        }
        const std::wstring replacement = widen(value);
        expanded.replace(open, close - open + 1, replacement);
        // The search goes on behind the inserted value, so percent signs inside it are not
        // expanded again.
        open = expanded.find(L'%', open + replacement.size());
    }
    return expanded;
}

size_t widenInto(wchar_t* wide, size_t capacity, std::string_view narrow) {
    size_t length = 0;
    int trailing = 0;
    for (const unsigned char byte : narrow) {
        // The count of leading one bits sorts the bytes: 0 is ASCII, 1 a continuation, 2 to 4 the
        // start of a sequence.
        const int ones = std::countl_one(byte);
        if (ones == 1 && trailing > 0) {
            wide[length - 1] = wide[length - 1] << 6 | (byte & 0x3F);
            --trailing;
        } else if (length == capacity) {
            // A full buffer stops only a new character; continuation bytes still complete the last
            // one stored. No terminator is written.
            break;
        } else {
            trailing = ones >= 2 && ones <= 4 ? ones - 1 : 0;
            // The mask keeps the payload of a lead byte: 0xE2 has three ones, so 0x7F >> 3 leaves
            // 2. Other bytes are stored by their own value.
            wide[length++] = trailing > 0 ? byte & 0x7F >> ones : byte;
        }
    }
    return length;
}

std::filesystem::path toPath(const std::wstring& text) { return narrowed(text); }

File openFile(const std::filesystem::path& path, const char* mode) {
    return File(fopen64(path.c_str(), mode));
}

bool seekFile(std::FILE* file, int64_t offset, int origin) { return fseeko64(file, offset, origin) == 0; }

int64_t tellFile(std::FILE* file) { return ftello64(file); }

}  // namespace qvapo
