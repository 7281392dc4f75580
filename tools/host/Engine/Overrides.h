#pragma once

#include <vector>

#include "Container/CreateContainer.h"

namespace qvapo::engine {

/// Gives a container these modules in place of its tables' chain, unless there are none. When it is
/// initialised, `created` receives the ids that it builds, in chain order; that list must outlive it.
inline ContainerOverrides overridesFor(const std::vector<ModuleId>& modules, std::vector<ModuleId>& created,
                                       ModuleId startId = EDGE_PLANAR, ModuleId endId = EDGE_PLANAR,
                                       const decltype(ContainerOverrides::createModule)& createModule = {}) {
    ContainerOverrides overrides;
    if (!modules.empty()) {
        overrides.nodes = modules;
        overrides.nodes.insert(overrides.nodes.begin(), startId);
        overrides.nodes.push_back(endId);
    }
    overrides.createModule = [&created, createModule](ModuleId id) {
        created.insert(created.begin(), id);  // the container builds from the back
        return createModule ? createModule(id) : nullptr;
    };
    return overrides;
}

}  // namespace qvapo::engine
