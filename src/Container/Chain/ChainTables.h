#pragma once

// Which modules a device gets: a table for each kind of container names a template for each device
// triple, and the endpoint's feature mask and two group rules thin the template out.

#include <optional>
#include <span>
#include <vector>

#include "Container/Chain/TemplateIds.h"
#include "Container/Identifiers.h"

namespace qvapo {

struct ChainTableRow {
    DeviceTriple device;
    uint32_t templateId;
};

struct ChainTemplateRow {
    uint32_t id;
    std::span<const ModuleId> nodes;  ///< start id, effect modules in processing order, end id
};

/// What a container builds its chain from.
struct EffectNodeList {
    uint32_t templateId = kPassthruTemplateId;
    std::vector<ModuleId> nodes;  ///< start id, at least one effect module, end id
    bool changesChannelLayout = false;
    uint32_t tavonGeneration = 0;  ///< 1 or 3; 0 without an upmixer
};

/// The selection table of a kind; empty if it has none.
std::span<const ChainTableRow> chainTable(ContainerKind kind);
std::span<const ChainTemplateRow> chainTemplates();

/// The template id in the first row of the kind's table that lists the device.
std::optional<uint32_t> findChainRow(ContainerKind kind, const DeviceTriple& device);

/// The same, with the pass-through template for a device that is not listed.
uint32_t LookupChainTemplate(ContainerKind kind, const DeviceTriple& device);

/// The template with this id, or else the pass-through template.
const ChainTemplateRow& findChainTemplate(uint32_t id);

/// The nodes less the effect modules whose feature bit is set; the pass-through chain if none is left.
std::vector<ModuleId> FilterEffectNodesByFeatureMask(std::span<const ModuleId> nodes, uint64_t featureMask);

/// Filters a template and keeps only the first of its upmixers and the first of its bass stages.
EffectNodeList BuildEffectNodeList(const ChainTemplateRow& chainTemplate, uint64_t featureMask);
EffectNodeList BuildEffectNodeList(ContainerKind kind, const DeviceTriple& device, uint64_t featureMask);

}  // namespace qvapo
