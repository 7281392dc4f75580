#include "Module/TuningFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "Platform/Folders.h"

namespace qvapo {
namespace {

constexpr size_t kMaxExpandedPath = 259;

constexpr size_t kLongestLine = 255;

bool isWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

char toLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::optional<std::wstring> textOf(const PROPVARIANT& value) {
    if (value.vt == VT_LPSTR && value.pszVal)
        return widen(value.pszVal);
    if (value.vt == VT_LPWSTR && value.pwszVal)
        return value.pwszVal;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> readTuningFile(const PROPVARIANT& path, PathExpansion expansion) {
    const std::optional<std::wstring> name = textOf(path);
    if (!name)
        return std::nullopt;
    const bool expands = expansion == PathExpansion::Environment;
    const std::wstring fullName = expands ? expandEnvironment(*name) : *name;
    if (expands && fullName.size() > kMaxExpandedPath)
        return std::nullopt;
    const File file = openFile(toPath(fullName), "rb");
    if (!file)
        return std::nullopt;

    std::string text;
    for (int c = 0; (c = std::getc(file.get())) != EOF;) {
        if (c == '\n' && text.ends_with('\r'))
            text.pop_back();
        text += static_cast<char>(c);
    }
    return text;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return std::ranges::equal(text.substr(0, prefix.size()), prefix, {}, toLower, toLower);
}

std::optional<std::string_view> TextScanner::readLine() {
    if (atEnd())
        return std::nullopt;
    std::string_view line = rest_.substr(0, kLongestLine);
    if (const size_t end = line.find('\n'); end != std::string_view::npos)
        line = line.substr(0, end + 1);
    rest_.remove_prefix(line.size());
    return line;
}

bool TextScanner::findSection(std::string_view word) {
    while (const std::optional<std::string_view> line = readLine()) {
        if (line->starts_with(word))
            return true;
    }
    return false;
}

std::optional<std::string_view> TextScanner::readSectionLine() {
    const std::optional<std::string_view> line = readLine();
    return line && line->size() > 1 ? line : std::nullopt;
}

void TextScanner::skipWhiteSpace() {
    while (!atEnd() && isWhiteSpace(rest_.front()))
        rest_.remove_prefix(1);
}

bool TextScanner::matchUpToConversion(std::string_view& format) {
    for (; !format.empty() && format.front() != '%'; format.remove_prefix(1)) {
        if (isWhiteSpace(format.front()))
            skipWhiteSpace();
        else if (rest_.starts_with(format.front()))
            rest_.remove_prefix(1);
        else
            return false;
    }
    // The type of the value decides the conversion, so its text is only passed over.
    format.remove_prefix(format.starts_with("%[") ? format.find(']') + 1
                                                  : std::min<size_t>(2, format.size()));
    return true;
}

template <class Number>
bool TextScanner::convertNumber(Number& value) {
    skipWhiteSpace();
    if (rest_.starts_with('+'))
        rest_.remove_prefix(1);
    const auto [end, error] = std::from_chars(rest_.data(), rest_.data() + rest_.size(), value);
    rest_.remove_prefix(end - rest_.data());
    return error == std::errc();
}

bool TextScanner::convert(float& value) {
    // By way of a double, so that a number too small or too large for a float is still a number.
    double wide = 0;
    if (!convertNumber(wide))
        return false;
    value = static_cast<float>(wide);
    return true;
}

bool TextScanner::convert(int& value) { return convertNumber(value); }

bool TextScanner::convert(unsigned& value) { return convertNumber(value); }

bool TextScanner::convert(std::string& restOfLine) {
    const std::string_view text = rest_.substr(0, rest_.find('\n'));
    if (text.empty())
        return false;
    restOfLine = text.substr(0, kLongestLine);
    rest_.remove_prefix(text.size());
    return true;
}

std::optional<float> tuningValue(std::string_view line, std::string_view name) {
    float value = 0;
    if (!line.starts_with(name) || scanLine(line.substr(name.size()), "%f", value) != 1 || std::isnan(value))
        return std::nullopt;
    return value;
}

}  // namespace qvapo
