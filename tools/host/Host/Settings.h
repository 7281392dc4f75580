#pragma once

// Settings as text. Each function throws std::runtime_error with a message for the user.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "Engine/Options.h"

namespace qvapo::host {

/// What happens at a moment of the run: a setting changes, or, without one, the stream is unlocked and
/// locked again, as when the engine restarts it.
struct TimedChange {
    double seconds = 0;
    std::optional<engine::Property> property;  ///< none: a relock
};

/// KEY=TYPE:VALUE
engine::Property parseSetting(std::string_view text);

/// SECONDS:KEY=TYPE:VALUE or SECONDS:relock
TimedChange parseTimedChange(std::string_view text);

/// One setting a line; # starts a comment.
std::vector<engine::Property> readSettingsFile(const std::filesystem::path& path);

}  // namespace qvapo::host
