#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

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

    /// Reads on to just after the next line that starts with `word`; false if there is none.
    bool findSection(std::string_view word);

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

/// The number on a line "<name> <number>". "nan" is no number.
std::optional<float> tuningValue(std::string_view line, std::string_view name);

/// What a tuning file holds for each of the usual rates up to 48 kHz.
template <class Entry>
struct PerRate {
    static constexpr std::array<uint32_t, 8> kRates{8000, 11025, 16000, 22050, 24000, 32000, 44100, 48000};

    /// Null for any other rate. Files give rates as real numbers.
    Entry* find(double sampleRate) { return const_cast<Entry*>(std::as_const(*this).find(sampleRate)); }
    const Entry* find(double sampleRate) const {
        for (size_t i = 0; i < kRates.size(); ++i) {
            if (kRates[i] == sampleRate)
                return &entries[i];
        }
        return nullptr;
    }

    std::array<Entry, kRates.size()> entries;
};

}  // namespace qvapo
