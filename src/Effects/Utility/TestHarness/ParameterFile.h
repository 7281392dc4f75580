#pragma once

#include <optional>

#include "Platform/Folders.h"

namespace qvapo {

/// A text file of lines "block id value", in the order of their blocks. The first line that is not of
/// that form ends it; one with a negative block is passed over.
class ParameterFile {
public:
    struct Change {
        int block = -1;
        int id = 0;
        float value = 0;
    };

    bool open(const std::filesystem::path& path);

    /// The next change that is due by this block, if there is one.
    std::optional<Change> nextDue(uint32_t block);

private:
    void readLine();

    File file_;
    Change pending_;
};

}  // namespace qvapo
