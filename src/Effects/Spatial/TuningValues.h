#pragma once

#include <cmath>
#include <optional>
#include <string_view>

#include "Module/TuningFile.h"

namespace qvapo {

/// The number on a line "<name> <number>" of a tuning file. "nan" is no number.
inline std::optional<float> tuningValue(std::string_view line, std::string_view name) {
    float value = 0;
    if (!line.starts_with(name) || scanLine(line.substr(name.size()), "%f", value) != 1 || std::isnan(value))
        return std::nullopt;
    return value;
}

/// Reads on to just after the next line that starts with `word`; false if there is none.
inline bool findSection(TextScanner& file, std::string_view word) {
    while (const std::optional<std::string_view> line = file.readLine()) {
        if (line->starts_with(word))
            return true;
    }
    return false;
}

}  // namespace qvapo
