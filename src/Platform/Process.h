#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qvapo {

/// Starts the program that the first argument names, with no shell in between and with its standard
/// output going to a new file, and waits for it. True if it ended with exit code 0.
/// On Windows it must be an .exe file. No argument may hold a null character.
bool runProgram(std::vector<std::string> arguments, const std::filesystem::path& outputFile);

}  // namespace qvapo
