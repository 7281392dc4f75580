#pragma once

#include "Support/TempFolder.h"

namespace qvapo::test {

/// A fresh folder that is the process's current one while it lives.
class WorkingFolder : public TempFolder {
public:
    WorkingFolder() { std::filesystem::current_path(path()); }
    ~WorkingFolder() { std::filesystem::current_path(previous_); }

private:
    std::filesystem::path previous_ = std::filesystem::current_path();
};

}  // namespace qvapo::test
