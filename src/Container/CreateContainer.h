#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "Container/Identifiers.h"
#include "Module/EfxMod.h"
#include "Platform/Com/ComPtr.h"

namespace qvapo {

/// The seam through which the host, the tests and the benchmarks choose what a container runs. The
/// DLL leaves it empty.
struct ContainerOverrides {
    /// A whole template (start id, module ids, end id) to use in place of the device's. The feature
    /// mask, the group rules and the pass-through chain of raw mode still apply.
    std::vector<uint32_t> nodes;

    /// Asked for each effect module of the chain, the last one first, before the factory is. A null
    /// result leaves the module to the factory.
    std::function<ComPtr<IAPOEfxMod>(uint32_t id)> createModule;
};

/// A new container of this kind, not yet initialised; null for a kind that has no class.
ComPtr<IUnknown> createContainer(ContainerKind kind, const ContainerOverrides& overrides = {});

}  // namespace qvapo
