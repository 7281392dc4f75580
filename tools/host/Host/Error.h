#pragma once

#include <sstream>
#include <stdexcept>

namespace qvapo::host {

/// Ends the run with a message for the user, put together from these parts.
template <class... Parts>
[[noreturn]] void fail(const Parts&... parts) {
    std::ostringstream message;
    (message << ... << parts);
    throw std::runtime_error(message.str());
}

}  // namespace qvapo::host
