/*
 * Tells control software which effect nodes a device would get, and reports versions and a
 * hardware identifier. CEffectNodeInfo turns either a hardware description or an endpoint's stored
 * properties into a DeviceTriple and a feature mask, looks the device up in the chain tables of
 * several container kinds, and marks the queries whose node is in a matching chain. Its two query
 * methods share that lookup but differ in where the inputs come from and in what they return for a
 * device no table lists. CEffectNodeInfoAEC uses no table and compares each query with one fixed
 * node.
 */
#include "Container/Server/EffectNodeInfo.h"

#include <algorithm>
#include <array>
#include <span>

#include "Container/Chain/ChainTables.h"
#include "Container/Device/DeviceIdentification.h"
#include "Container/Device/EndpointDiscovery.h"
#include "Container/Device/EndpointPolicyStore.h"
#include "Container/Device/HardwareIds.h"
#include "Container/Properties/StoreValue.h"
#include "Container/Server/Resources.h"
#include "Effects/Utility/EncoderEfxMod.h"
#include "Module/Keys/DeviceKeys.h"
#include "Platform/Memory.h"

namespace qvapo {
namespace {

// encoderInstalled hands the node id unchanged to ConfigureEncoder, so both sides must use the
// same numbers.
static_assert(CEncoderEfxMod::kDolbyDigitalLiveNode == EFXNODE_ENCODER_DDLIVE &&
              CEncoderEfxMod::kDtsInteractiveNode == EFXNODE_ENCODER_DTS);

using Version = std::array<UINT, 4>;
constexpr Version kAlgorithmVersion{2, 3, 1, 0};
// The macro expands to four numbers with commas between them, 3, 0, 36, 0, which fill the array
// from major version to minor build.
constexpr Version kFileVersion{QVAPO_FILE_VERSION};

// All four pointers are checked before the first write, so a call with one null pointer changes
// nothing.
HRESULT writeVersion(const Version& version, const std::array<UINT*, 4>& targets) {
    if (std::ranges::count(targets, nullptr) != 0)
        return E_POINTER;
    for (size_t part = 0; part < version.size(); ++part)
        *targets[part] = version[part];
    return S_OK;
}

bool isWritable(EffectQuery* queries, UINT count) {
    return isWritableArray(queries, count, sizeof(*queries));
}

/// Control software asks for this one node alone to learn what kind of installation it talks to.
bool declineTolvaProbe(std::span<EffectQuery> queries) {
    // Only a query that stands alone is the probe; the same node among others goes through the
    // normal lookup.
    if (queries.size() != 1 || queries[0].EffectNodeType != EFXNODE_TOLVA_CAPABLE)
        return false;
    queries[0].IsSupported = FALSE;
    return true;
}

/// Whether the external object can be had. Without a module to try it, the table's word stands.
bool encoderInstalled(ModuleId node, LPWSTR endpointId) {
    // Only kUnavailable counts as absent. Any other result, even another failure, leaves the node
    // supported.
    return guarded([&] { return makeCom<CEncoderEfxMod>()->ConfigureEncoder(endpointId, node); }) !=
           CoClassInterface::kUnavailable;
}

/// Marks the queries that one effect node of a chain of this kind answers.
void markNode(ContainerKind kind, ModuleId node, LPWSTR endpointId, std::span<EffectQuery> queries) {
    // In stream chains an upmix module answers for the node that queries name, so its id is
    // swapped before the comparison. An encoder node in such a chain is reported without trying
    // the encoder.
    const bool streamChain = kind == ContainerKind::SFX || kind == ContainerKind::OSFX;
    if (streamChain && node == EFXMOD_TAVON1_UPMIX)
        node = EFXNODE_TAVON1;
    if (streamChain && node == EFXMOD_TAVON3_UPMIX)
        node = EFXNODE_TAVON3;
    const bool needsEncoder = !streamChain && (node == EFXNODE_ENCODER_DDLIVE || node == EFXNODE_ENCODER_DTS);

    // The answer is assigned, not merged, so the last chain that holds the node decides. If SFX
    // has set an encoder node to TRUE and EFX then finds the encoder unavailable, it becomes FALSE
    // unless a later chain sets it again. Ids from EFXNODE_TOTAL upwards match no query.
    for (EffectQuery& query : queries)
        if (node < EFXNODE_TOTAL && query.EffectNodeType == node)
            query.IsSupported = !needsEncoder || encoderInstalled(node, endpointId);
}

/// Answers the queries from every table but that of the mode effects. Returns whether any lists the device.
bool markSupportedNodes(const DeviceTriple& device, uint64_t featureMask, LPWSTR endpointId,
                        std::span<EffectQuery> queries) {
    using enum ContainerKind;
    // markNode touches only entries that match, so every answer has to start as FALSE.
    for (EffectQuery& query : queries)
        query.IsSupported = FALSE;

    bool listed = false;
    for (const ContainerKind kind : {SFX, GFX, EFX, OSFX, OMFX}) {
        const auto templateId = findChainRow(kind, device);
        if (!templateId)
            continue;
        // A matching row is enough, even if the feature mask then removes every node that was
        // asked for.
        listed = true;
        const auto nodes = FilterEffectNodesByFeatureMask(findChainTemplate(*templateId).nodes, featureMask);
        // Leaves out the first and the last node of the filtered chain: of five nodes, those at 1,
        // 2 and 3 are marked. The list must hold at least two, or the unsigned size() - 2 wraps
        // around.
        for (const ModuleId node : std::span(nodes).subspan(1, nodes.size() - 2))
            markNode(kind, node, endpointId, queries);
    }
    return listed;
}

}  // namespace

HRESULT CEffectNodeInfoCommon::GetLumoAlgoVersion(UINT* majorVersion, UINT* minorVersion, UINT* majorBuild,
                                                  UINT* minorBuild) {
    return writeVersion(kAlgorithmVersion, {majorVersion, minorVersion, majorBuild, minorBuild});
}

HRESULT CEffectNodeInfoCommon::GetAPOFileVersion(UINT* majorVersion, UINT* minorVersion, UINT* majorBuild,
                                                 UINT* minorBuild) {
    return writeVersion(kFileVersion, {majorVersion, minorVersion, majorBuild, minorBuild});
}

HRESULT CEffectNodeInfoCommon::GetAPOArchitecture(LPWSTR endpointId, APOINFO_HW_IDENTIFIER* architecture) {
    if (!endpointId || !architecture)
        return E_FAIL;
    *architecture = APOINFO_HW_UNKNOWN;
    return guarded([&] {
        ComPtr<IEndpointPolicyStore> store;
        OpenEndpointPolicyStore(endpointId, store.put());
        // The device instance is read only if there is no device path. With neither, the caller
        // gets APOINFO_HW_UNKNOWN together with S_OK.
        if (const auto path = readStoreValue(store.get(), PKEY_Endpoint_DevicePath))
            *architecture = hardwareIdOfPath(*path);
        else if (const auto instance = readStoreValue(store.get(), PKEY_Endpoint_DeviceInstance))
            *architecture = hardwareIdOfInstance(*instance);
        return S_OK;
    });
}

HRESULT CEffectNodeInfo::QuerySupportedEffectList(HardwareInfo hardware, EndpointFormFactor endpoint,
                                                  EDataFlow dataFlow, UINT config, UINT count,
                                                  EffectQuery* queries) {
    return guarded([&] {
        if (!isWritable(queries, count))
            return E_FAIL;
        // Comes before the check of the hardware type, so the probe gets its answer whatever
        // hardware is passed.
        if (declineTolvaProbe({queries, count}))
            return S_OK;
        if (count == 0 || hardware.HardwareType > HWTYPE_USB_ISST)
            return E_INVALIDARG;

        uint64_t featureMask = 0;
        const HRESULT found = FindEndpointFeatureMask(hardware, endpoint, dataFlow, featureMask);
        const DeviceTriple device{hardwareIdOf(hardware), FormFactorToEndpointId(endpoint, dataFlow), config};
        // The result of the mask lookup counts only if no table lists the device; for a listed one
        // the call succeeds regardless. No endpoint id is known here, so an encoder is tried with
        // null.
        return markSupportedNodes(device, featureMask, nullptr, {queries, count}) ? S_OK : found;
    });
}

HRESULT CEffectNodeInfo::QuerySupportedEffectList(LPWSTR endpointId, UINT config, UINT count,
                                                  EffectQuery* queries) {
    return guarded([&] {
        ComPtr<IEndpointPolicyStore> store, fxStore;
        // The order matters: the probe check writes to the array and may run only after isWritable
        // has passed. A probe ends in E_FAIL here, where the hardware overload returns S_OK.
        if (!queries || FAILED(OpenEndpointPolicyStore(endpointId, store.put())) ||
            FAILED(OpenFxPolicyStore(endpointId, fxStore.put())) || !isWritable(queries, count) ||
            declineTolvaProbe({queries, count}))
            return E_FAIL;

        // A missing property does not end the query. The mask falls back to 0, the path to an
        // empty string and the form factor to unknown, and the tables decide with those.
        const uint64_t featureMask = readStoreValue(store.get(), PKEY_QV_FeatureMask).value_or(0);
        const std::wstring path = readStoreValue(store.get(), PKEY_Endpoint_DevicePath).value_or(L"");
        const uint32_t formFactor = readStoreValue(store.get(), kFormFactorKey).value_or(UnknownFormFactor);
        const DeviceTriple device{hardwareIdOfPath(path),
                                  FormFactorToEndpointId(formFactor, GetEndpointDataFlow(endpointId)),
                                  config};
        return markSupportedNodes(device, featureMask, endpointId, {queries, count}) ? S_OK : E_FAIL;
    });
}

HRESULT CEffectNodeInfoAEC::QuerySupportedEffectList(LPWSTR, UINT, UINT count, EffectQuery* queries) {
    return guarded([&] {
        if (!isWritable(queries, count))
            return E_FAIL;
        for (EffectQuery& query : std::span(queries, count))
            query.IsSupported = query.EffectNodeType == EFXNODE_TOLVA_AEC;
        return S_OK;
    });
}

}  // namespace qvapo
