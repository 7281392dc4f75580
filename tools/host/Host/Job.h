#pragma once

#include <filesystem>
#include <iosfwd>
#include <vector>

#include "Host/Settings.h"

namespace qvapo::host {

/// One wave file to run through one container.
struct Job {
    std::filesystem::path input;
    std::filesystem::path output;
    std::filesystem::path dll;       ///< empty: the container that is linked into the host
    std::filesystem::path loopback;  ///< what the loudspeakers play meanwhile; empty: there are none
    ContainerKind kind = ContainerKind::MFX;
    engine::EndpointOptions endpoint;
    std::vector<ModuleId> modules;           ///< empty: the chain from the container's tables
    uint32_t outChannels = 0;                ///< 0: as the input
    uint32_t callFrames = 0;                 ///< 0: 10 ms
    std::vector<engine::Property> settings;  ///< a later value replaces an earlier one
    std::vector<TimedChange> changes;        ///< in the order of their times
};

/// Writes the output file and describes the run on `report`. On any error it throws, and the output
/// file is as it was.
void run(const Job& job, std::ostream& report);

}  // namespace qvapo::host
