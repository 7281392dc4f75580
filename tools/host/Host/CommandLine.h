#pragma once

#include <optional>

#include "Host/Job.h"

namespace qvapo::host {

/// The job that the arguments describe; none if they ask for the help, which is then printed. Throws
/// with a message for the user.
std::optional<Job> parseCommandLine(int argc, const char* const* argv);

}  // namespace qvapo::host
