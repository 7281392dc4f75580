/*
 * Parses settings written as text, on the command line or in a file, into typed properties and
 * timed changes. `parseSetting` does the central work: it splits the text, builds the value by its
 * type and resolves the key; timed changes and files are wrapped around it. The pieces are views
 * into the caller's text, so they must not outlive it. Each refusal is an exception with a
 * message, to which `readSettingsFile` adds the file and line.
 */
#include "Host/Settings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <optional>

#include "Host/Error.h"
#include "Host/Names.h"
#include "Platform/Folders.h"

namespace qvapo::host {
namespace {

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r";
    // In a text of nothing but blanks the search finds nothing, and the minimum then removes the
    // whole text. Below, npos + 1 wraps to 0, so the result is empty. The carriage return counts
    // as a blank for the sake of files with Windows line ends.
    text.remove_prefix(std::min(text.find_first_not_of(kBlanks), text.size()));
    return text.substr(0, text.find_last_not_of(kBlanks) + 1);
}

struct Halves {
    std::string_view before;
    std::optional<std::string_view> after;  ///< none without the separator
};

// Splits at the first separator alone, so "str:a:b" gives "str" and "a:b". A separator with
// nothing after it gives an empty second half, not a missing one.
Halves splitAt(char separator, std::string_view text) {
    const size_t at = text.find(separator);
    if (at == std::string_view::npos)
        return {trimmed(text)};
    return {trimmed(text.substr(0, at)), trimmed(text.substr(at + 1))};
}

/// All of the text as a finite number. An integer may be hexadecimal, as masks usually are.
template <class Number>
Number parseNumber(std::string_view text, std::string_view what = kTypeName<Number>) {
    // std::from_chars accepts neither a leading plus nor, below, the prefix 0x, so both are
    // skipped first: "0x3F" is read as "3F" and gives 63.
    std::string_view digits = text.starts_with('+') ? text.substr(1) : text;
    const char* end = digits.data() + digits.size();
    Number number{};
    std::from_chars_result parsed;
    if constexpr (std::is_integral_v<Number>) {
        const bool hexadecimal = digits.starts_with("0x") || digits.starts_with("0X");
        parsed = std::from_chars(digits.data() + (hexadecimal ? 2 : 0), end, number, hexadecimal ? 16 : 10);
    } else {
        parsed = std::from_chars(digits.data(), end, number);
    }
    // The error code covers missing digits and overflow, the end pointer covers trailing text as
    // in "12abc", and the last test covers "inf" and "nan", which from_chars accepts.
    if (parsed.ec != std::errc() || parsed.ptr != end || !std::isfinite(number))
        fail("'", text, "' is not a valid ", what);
    return number;
}

bool parseBool(std::string_view text) {
    if (text != "true" && text != "false")
        fail("'", text, "' is not a valid bool: write true or false");
    return text == "true";
}

std::vector<float> parseFloats(std::string_view text) {
    std::vector<float> elements;
    // Starting with the whole text as the remainder makes the loop run at least once. "0.5,1"
    // gives 0.5 with "1" left, then 1 with nothing left. An empty element, as in "1,", is refused
    // by `parseNumber`.
    for (Halves rest{{}, text}; rest.after;) {
        rest = splitAt(',', *rest.after);
        elements.push_back(parseNumber<float>(rest.before));
    }
    return elements;
}

PropVariant parseValue(std::string_view type, std::string_view text) {
    if (type == kTypeName<bool>)
        return parseBool(text);
    if (type == kTypeName<int32_t>)
        return parseNumber<int32_t>(text);
    if (type == kTypeName<uint32_t>)
        return parseNumber<uint32_t>(text);
    if (type == kTypeName<float>)
        return parseNumber<float>(text);
    if (type == kTypeName<std::vector<float>>)
        return parseFloats(text);
    if (type == kTypeName<std::wstring>)
        return widen(text);
    fail("unknown type '", type, "': the types are bool, i4, ui4, r4, r4[] and str");
}

KeyName lookUp(std::string_view name) {
    if (name.starts_with('{')) {
        GUID guid;
        // The view need not end in a null character, hence the copy. Comparing lengths refuses a
        // name that is longer or shorter than the GUID's printed form.
        if (FAILED(ParseGuidString(std::string(name).c_str(), &guid)) ||
            name.size() != guidToString(guid).size())
            fail("'", name, "' is not a valid GUID");
        // A bare GUID names no single key, so the caller must demand a property id; the 0 is a
        // placeholder. The type stays empty, so no type is refused for it.
        KeyName family(name, PROPERTYKEY{guid, 0});
        family.coversSeveral = true;
        return family;
    }
    const auto found = std::ranges::find(keyNames(), name, &KeyName::name);
    if (found == keyNames().end())
        fail("unknown key '", name, "': docs/settings.md lists the keys");
    return *found;
}

/// A module ignores a value of the wrong type, so where the name tells the type, another is refused.
PROPERTYKEY parseKey(std::string_view text, std::string_view type) {
    const auto [name, pid] = splitAt(',', text);
    const KeyName known = lookUp(name);
    if (known.coversSeveral && !pid)
        fail("'", name, "' covers several keys: add a property id, as in ", name, ",0");
    // A given property id replaces the one in the table. The known type belongs to the table's
    // exact key, so with another id the type is not checked.
    const PROPERTYKEY key{known.key.fmtid, pid ? parseNumber<uint32_t>(*pid, "property id") : known.key.pid};
    if (sameKey(key, known.key) && !known.type.empty() && known.type != type)
        fail(name, " takes ", known.type, ", not ", type);
    return key;
}

}  // namespace

engine::Property parseSetting(std::string_view text) {
    const auto [key, typedValue] = splitAt('=', text);
    // Without '=' the empty text is split, which yields no value either, so one check covers both
    // missing separators.
    const auto [type, value] = splitAt(':', typedValue.value_or(""));
    if (!value)
        fail("'", text, "' is not of the form KEY=TYPE:VALUE");
    // The value is parsed before the key, so an unknown type is reported as such and not as a
    // mismatch with the key.
    PropVariant parsed = parseValue(type, *value);
    return {parseKey(key, type), std::move(parsed)};
}

TimedChange parseTimedChange(std::string_view text) {
    const auto [time, change] = splitAt(':', text);
    // A setting without a time also contains a colon: "KEY=i4:1" would give "KEY=i4" as its time.
    // The '=' in that half gives it away.
    if (!change || time.find('=') != std::string_view::npos)
        fail("'", text, "' is not of the form SECONDS:KEY=TYPE:VALUE or SECONDS:relock");
    const auto seconds = parseNumber<double>(time, "time in seconds");
    if (seconds < 0)
        fail("the time ", time, " lies before the start");
    // Leaves the property unset, which the run takes as a relock.
    if (trimmed(*change) == "relock")
        return {seconds};
    return {seconds, parseSetting(*change)};
}

std::vector<engine::Property> readSettingsFile(const std::filesystem::path& path) {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    std::ifstream file(path);
    std::vector<engine::Property> settings;
    std::string line;
    for (int number = 1; std::getline(file, line); ++number) {
        // `trimmed` does not remove this mark, so it would become part of the first key's name.
        if (number == 1 && line.starts_with(kByteOrderMark))
            line.erase(0, kByteOrderMark.size());
        try {
            // The comment sign cuts the line wherever it stands, even inside a str value. Lines
            // with nothing before it are skipped.
            if (const std::string_view text = splitAt('#', line).before; !text.empty())
                settings.push_back(parseSetting(text));
        } catch (const std::runtime_error& error) {
            fail(path.string(), ":", number, ": ", error.what());
        }
    }
    // A file that cannot be opened also ends the loop at once, but without reaching its end, so
    // this covers opening and reading alike. An empty file gives no settings and no error.
    if (!file.eof())
        fail("cannot read the settings file ", path.string());
    return settings;
}

}  // namespace qvapo::host
