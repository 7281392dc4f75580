#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Platform/Windows.h"

// Reading the text files that tune an effect. Never on the processing thread.

namespace qvapo {

enum class PathExpansion { None, Environment };

/// The text of the file that a VT_LPSTR or VT_LPWSTR value names, with "\n" as its line end. Nothing if
/// the value has another type, the expanded path is longer than 259 characters, or the file cannot be opened.
std::optional<std::string> readTuningFile(const PROPVARIANT& path,
                                          PathExpansion expansion = PathExpansion::Environment);

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix);

/// Reads lines and numbers from a text, which must outlive it. Unlike the C library it reads the same
/// numbers whatever locale the audio engine's process has.
class TextScanner {
public:
    explicit TextScanner(std::string_view text) : rest_(text) {}

    bool atEnd() const { return rest_.empty(); }
    size_t remaining() const { return rest_.size(); }

    /// The next line with its "\n"; a longer one comes in pieces of 255 characters.
    std::optional<std::string_view> readLine();

    /// The next line of a section; nothing at the end of the text or at a line of one character.
    std::optional<std::string_view> readSectionLine();

    /// As scanf, for the conversions %f (float), %d (int), %u (unsigned) and %[^\n] (std::string): text must
    /// match, white space matches any amount of it, and reading stops at the first mismatch. Returns how
    /// many values it stored.
    template <class... Values>
    int scan(std::string_view format, Values&... values) {
        int stored = 0;
        if (((matchUpToConversion(format) && convert(values) && ++stored > 0) && ...))
            matchUpToConversion(format);
        return stored;
    }

private:
    bool matchUpToConversion(std::string_view& format);
    void skipWhiteSpace();

    bool convert(float& value);
    bool convert(int& value);
    bool convert(unsigned& value);
    bool convert(std::string& restOfLine);

    template <class Number>
    bool convertNumber(Number& value);

    std::string_view rest_;
};

/// Scans one line.
template <class... Values>
int scanLine(std::string_view line, std::string_view format, Values&... values) {
    return TextScanner(line).scan(format, values...);
}

}  // namespace qvapo
