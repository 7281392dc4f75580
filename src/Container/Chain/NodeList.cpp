#include <algorithm>
#include <bitset>
#include <utility>

#include "Container/Chain/ChainTables.h"

namespace qvapo {
namespace {

/// The bit of the feature mask that removes a module, if there is one.
std::optional<uint32_t> featureBitOf(ModuleId id) {
    // The pitch shifter's bit follows those of the twelve nodes after it, which move down by one.
    if (id > EFXNODE_PITCHSHIFT && id <= EFXNODE_ORIM_CALIBRATOR)
        return id - 1;
    if (id != EFXNODE_PITCHSHIFT && id <= EFXNODE_ORIM_DUNOR)
        return id;

    static constexpr std::pair<ModuleId, uint32_t> kOtherBits[] = {
        {EFXMOD_TAVON1_UPMIX, 3},
        {EFXMOD_TAVON3_UPMIX, 4},
        {EFXMOD_INTERLEAVE, 23},
        {EFXNODE_PITCHSHIFT, 24},
        {EFXMOD_STFT, 32},
        {EFXMOD_ISTFT, 33},
        {EFXMOD_LIMITER, 34},
        {EFXNODE_ENCODER_DDLIVE, 35},
        {EFXNODE_ENCODER_DTS, 35},
        {EFXNODE_TAVON_DTSNeoPC, 36},
        {EFXNODE_ORIM_OSTRA_TAVON3D, 37},
        {EFXNODE_ORIM_OSTRA_GRAPHICEQ, 38},
        {EFXNODE_ORIM_OSTRA_REVERB, 39},
        {EFXNODE_ORIM_AEC, 40},
        {EFXMOD_ASRC_IN, 41},
        {EFXMOD_ASRC_OUT, 41},
        {EFXMOD_FIXED_SR_16K, 42},
        {EFXMOD_SILENCE_ON_FAILURE, 43},
        {EFXNODE_ORIM_KEYCLICK_NS, 44},
        {EFXNODE_ORIM_TDNOISEREDUCTION, 45},
        {EFXNODE_VAD_AUTO_MUTE, 46},
        {EFXNODE_ORIM_VOCAL_SUPPRESSOR, 47},
    };
    for (const auto& [module, bit] : kOtherBits)
        if (module == id)
            return bit;
    return std::nullopt;
}

/// 0 for a module that is no upmixer.
uint32_t tavonGenerationOf(ModuleId id) {
    switch (id) {
        case EFXNODE_TAVON1:
        case EFXMOD_TAVON1_UPMIX: return 1;
        case EFXNODE_TAVON3:
        case EFXNODE_TAVON_DTSNeoPC:
        case EFXMOD_TAVON3_UPMIX: return 3;
        default: return 0;
    }
}

bool isUpmixer(ModuleId id) { return tavonGenerationOf(id) != 0; }

bool isBassStage(ModuleId id) { return id == EFXNODE_BASSMGT || id == EFXNODE_BASSBOOST; }

bool changesChannelLayout(ModuleId id) {
    return isUpmixer(id) || id == EFXNODE_TESTMIX || id == EFXNODE_ORIM_MATRIXENCODER ||
           id == EFXNODE_STEREO_SURROUND_FIXED;
}

void keepOnlyFirst(std::vector<ModuleId>& nodes, bool (*inGroup)(ModuleId)) {
    if (const auto first = std::ranges::find_if(nodes, inGroup); first != nodes.end())
        nodes.erase(std::remove_if(first + 1, nodes.end(), inGroup), nodes.end());
}

}  // namespace

std::optional<uint32_t> findChainRow(ContainerKind kind, const DeviceTriple& device) {
    const auto table = chainTable(kind);
    const auto row = std::ranges::find(table, device, &ChainTableRow::device);
    return row != table.end() ? std::optional(row->templateId) : std::nullopt;
}

uint32_t LookupChainTemplate(ContainerKind kind, const DeviceTriple& device) {
    return findChainRow(kind, device).value_or(kPassthruTemplateId);
}

const ChainTemplateRow& findChainTemplate(uint32_t id) {
    const auto templates = chainTemplates();
    const auto row = std::ranges::find(templates, id, &ChainTemplateRow::id);
    return row != templates.end() ? *row : findChainTemplate(kPassthruTemplateId);
}

std::vector<ModuleId> FilterEffectNodesByFeatureMask(std::span<const ModuleId> nodes, uint64_t featureMask) {
    // Removals are marked in one word by position, so a node at position 64 or later always stays. No
    // template comes near that length; only a module list given by hand can.
    std::bitset<64> removed;
    for (size_t position = 1; position + 1 < nodes.size() && position < removed.size(); ++position) {
        const auto bit = featureBitOf(nodes[position]);
        removed[position] = bit && (featureMask >> *bit & 1) != 0;
    }
    std::vector<ModuleId> kept;
    for (size_t position = 0; position < nodes.size(); ++position)
        if (position >= removed.size() || !removed[position])
            kept.push_back(nodes[position]);
    if (kept.size() <= 2)
        return {EDGE_PASSTHRU, EFXNODE_PASSTHRU, EDGE_PASSTHRU};
    return kept;
}

EffectNodeList BuildEffectNodeList(const ChainTemplateRow& chainTemplate, uint64_t featureMask) {
    EffectNodeList list{chainTemplate.id, FilterEffectNodesByFeatureMask(chainTemplate.nodes, featureMask)};
    list.changesChannelLayout = std::ranges::any_of(list.nodes, changesChannelLayout);

    // The last upmixer sets the generation although the first one stays: a template lists a second
    // one to choose the algorithm of the first.
    for (const ModuleId id : list.nodes)
        if (isUpmixer(id))
            list.tavonGeneration = tavonGenerationOf(id);

    keepOnlyFirst(list.nodes, isUpmixer);
    keepOnlyFirst(list.nodes, isBassStage);
    return list;
}

EffectNodeList BuildEffectNodeList(ContainerKind kind, const DeviceTriple& device, uint64_t featureMask) {
    return BuildEffectNodeList(findChainTemplate(LookupChainTemplate(kind, device)), featureMask);
}

}  // namespace qvapo
