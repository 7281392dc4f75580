#pragma once

// Settings as text. Each function throws std::runtime_error with a message for the user.

#include <filesystem>
#include <string_view>
#include <vector>

#include "Engine/Options.h"

namespace qvapo::host {

struct TimedProperty {
    double seconds = 0;
    engine::Property property;
};

/// KEY=TYPE:VALUE
engine::Property parseSetting(std::string_view text);

/// SECONDS:KEY=TYPE:VALUE
TimedProperty parseTimedSetting(std::string_view text);

/// One setting a line; # starts a comment.
std::vector<engine::Property> readSettingsFile(const std::filesystem::path& path);

}  // namespace qvapo::host
