#include "Effects/Utility/TestHarness/ParameterFile.h"

#include <utility>

namespace qvapo {

bool ParameterFile::open(const std::filesystem::path& path) {
    file_ = openFile(path, "r");
    pending_ = {};
    return file_ != nullptr;
}

std::optional<ParameterFile::Change> ParameterFile::nextDue(uint32_t block) {
    while (file_ && std::cmp_less_equal(pending_.block, block)) {
        const Change change = pending_;
        readLine();
        if (change.block >= 0)
            return change;
    }
    return std::nullopt;
}

void ParameterFile::readLine() {
    char line[256];
    if (!std::fgets(line, sizeof line, file_.get()) ||
        std::sscanf(line, "%d %d %f", &pending_.block, &pending_.id, &pending_.value) != 3)
        file_.reset();
}

}  // namespace qvapo
