/*
 * Asks the effect information objects which nodes a device supports, either by a hardware
 * description or by an endpoint id, and compares the answers with the chain tables. Both forms of
 * `ask` go through askAll, which offers the whole range of ids and gathers the supported ones into
 * a set. Questions by id need a FakePolicy that is alive at that moment, since the endpoint's
 * properties are read through it. The later tests cover encoders, the hardware architecture and
 * bad arguments.
 */
#include "Container/Server/EffectNodeInfo.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <set>

#include "Container/Chain/ChainTables.h"
#include "Container/Device/FakeAdapter.h"
#include "Container/Device/FakePolicy.h"
#include "Support/Chain/RecordingProcessor.h"

namespace qvapo::test {
namespace {

using Nodes = std::set<ModuleId>;

// The same codec as a path and as a record: ven_1234 is 0x1234, dev_00ab is 0xAB and
// subsys_12345678 is the third number. They must agree, since one test expects the same answer
// from both.
constexpr auto kCodecPath = L"hdaudio#func_01&ven_1234&dev_00ab&subsys_12345678";
constexpr HardwareInfo kCodec{HWTYPE_HDA, {.HDAProductInfo = {0x1234, 0xAB, 0x12345678, 1}}};

// The product id is the tables' hardware id, so model(8) is the device that the path
// usb#vid_fffe&pid_0008 names.
HardwareInfo model(uint32_t id) { return {HWTYPE_USB, {.USBProductInfo = {0xFFFE, id}}}; }

// Equality covers both members, so an expected {E_FAIL, {}} also demands that the failed call
// cleared its entries.
struct Answer {
    HRESULT result;
    Nodes supported;

    bool operator==(const Answer&) const = default;
};

// GoogleTest finds this by argument-dependent lookup. The result is printed in hexadecimal and the
// node ids in decimal.
void PrintTo(const Answer& answer, std::ostream* out) {
    *out << std::hex << answer.result << std::dec << " {";
    for (const ModuleId node : answer.supported)
        *out << ' ' << node;
    *out << " }";
}

/// Asks about every id, those of the internal modules too.
template <class Query>
Answer askAll(Query query) {
    std::vector<EffectQuery> queries;
    // Each entry starts at 7, and anything but 0 counts as supported. An entry that the query
    // forgets to write therefore shows up as a wrong node instead of passing for unsupported.
    for (ModuleId id = 0; id <= EFXMOD_DATA_INJECT; ++id)
        queries.push_back({AUDIO_ARCH_NODE{id}, 7});
    Answer answer{query(queries.size(), queries.data())};
    for (const auto [node, supported] : queries)
        if (supported != 0)
            answer.supported.insert(node);
    return answer;
}

template <class Info = CEffectNodeInfo>
Answer ask(const HardwareInfo& hardware, EndpointFormFactor endpoint, EDataFlow flow = eRender,
           UINT config = 0) {
    // A new object answers each question, so nothing can carry over from an earlier one.
    return askAll([&](UINT count, EffectQuery* queries) {
        return makeCom<Info>()->QuerySupportedEffectList(hardware, endpoint, flow, config, count, queries);
    });
}

// Taken by value because the interface wants a pointer to writable characters, which data() gives
// only for a string that is not const.
Answer ask(std::wstring endpointId) {
    return askAll([&](UINT count, EffectQuery* queries) {
        return makeCom<CEffectNodeInfo>()->QuerySupportedEffectList(endpointId.data(), 0, count, queries);
    });
}

TEST(EffectNodeInfo, ReportsItsVersions) {
    const auto info = makeCom<CEffectNodeInfoAEC>();
    std::array<UINT, 4> v{};
    EXPECT_EQ(info->GetLumoAlgoVersion(&v[0], &v[1], &v[2], &v[3]), S_OK);
    EXPECT_EQ(v, (std::array{2u, 3u, 1u, 0u}));
    EXPECT_EQ(info->GetAPOFileVersion(&v[0], &v[1], &v[2], &v[3]), S_OK);
    EXPECT_EQ(v, (std::array{3u, 0u, 36u, 0u}));
    EXPECT_EQ(info->GetAPOFileVersion(&v[0], &v[1], &v[2], nullptr), E_POINTER);
}

TEST(EffectNodeInfo, AnswersFromEveryTableButThatOfTheModeEffects) {
    EXPECT_EQ(ask(kCodec, Speakers),
              (Answer{S_OK, {3, 4, 15, 27, 2, 5, 6, 7, 8, 11, 16, 17, 18, 19, 20, 21, 22, 23, 24, 47}}));
    EXPECT_EQ(ask({HWTYPE_WEBCAM}, Headset, eCapture), (Answer{S_OK, {EFXNODE_PITCHSHIFT}}));
    // For the same line-level endpoint the plain class fails with nothing supported, while the AEC
    // class succeeds with its single node.
    EXPECT_EQ(ask(kCodec, LineLevel), (Answer{E_FAIL, {}}));
    EXPECT_EQ(ask<CEffectNodeInfoAEC>(kCodec, LineLevel), (Answer{S_OK, {EFXNODE_TOLVA_AEC}}));

    // The internal upmixers go by the names of the public ones.
    EXPECT_TRUE(ask(model(5), Speakers).supported.contains(EFXNODE_TAVON1));
    EXPECT_TRUE(ask(model(29), Speakers, eRender, 1).supported.contains(EFXNODE_TAVON3));
}

/// The public nodes of the first row that lists the device in each table but the mode slot's, after the
/// feature mask; the group rules, which leave a container only its first upmixer and bass stage, do not
/// apply. The upmixers of the local slots count under the public names.
Nodes offeredTo(const DeviceTriple& device) {
    using enum ContainerKind;
    Nodes offered;
    for (const ContainerKind kind : {SFX, GFX, EFX, OSFX, OMFX}) {
        const auto row = findChainRow(kind, device);
        // A slot without a row for the device adds nothing; the other slots still count.
        if (!row)
            continue;
        // Set bits of the mask take nodes away, so 0 keeps the whole template.
        const auto nodes = FilterEffectNodesByFeatureMask(findChainTemplate(*row).nodes, 0);
        const bool local = kind == SFX || kind == OSFX;
        // Leaves out both ends of the chain: of six nodes, entries 1 to 4 remain. With fewer than
        // two nodes the unsigned subtraction would wrap.
        for (const ModuleId node : std::span(nodes).subspan(1, nodes.size() - 2)) {
            // Ids from EFXNODE_TOTAL on are internal and are dropped, except for the two upmixers
            // that have a public name.
            if (node < EFXNODE_TOTAL)
                offered.insert(node);
            else if (local && node == EFXMOD_TAVON1_UPMIX)
                offered.insert(EFXNODE_TAVON1);
            else if (local && node == EFXMOD_TAVON3_UPMIX)
                offered.insert(EFXNODE_TAVON3);
        }
    }
    return offered;
}

TEST(EffectNodeInfo, ReportsTheNodesOfTheDevicesTemplatesAndNothingElse) {
    // Both encoders have to stay installed during the loop, because an encoder node is reported
    // only when its object can be started.
    const auto dolby = installDolbyEncoder(), dts = installDtsEncoder();
    // Indexed by the endptId of the table rows, so the order matters: 1 is Speakers and 3 is
    // SPDIF.
    constexpr EndpointFormFactor kFormFactorOf[] = {
        UnknownFormFactor, Speakers, Headphones, SPDIF, Microphone, DigitalAudioDisplayDevice, Headset};
    for (const ContainerKind kind : {ContainerKind::SFX, ContainerKind::GFX, ContainerKind::EFX,
                                     ContainerKind::OSFX, ContainerKind::OMFX})
        for (const auto& [device, templateId] : chainTable(kind)) {
            const Answer answer =
                ask(model(device.hwId), kFormFactorOf[device.endptId], eRender, device.configId);
            EXPECT_EQ(answer, (Answer{S_OK, offeredTo(device)}))
                << "hardware " << device.hwId << ", endpoint " << device.endptId << ", config "
                << device.configId << ", template " << templateId;
        }
}

TEST(EffectNodeInfo, BothInterfacesApplyTheEndpointsFeatureMask) {
    // Every bit is set but those of the two nodes to keep. The graphic equaliser in the expected
    // answer stays although the mask does not spare it by name.
    const auto speakers = plugInto(kCodecPath, {Speakers}, ~(1u << EFXNODE_TAVON1 | 1u << EFXNODE_EQ));
    const Answer expected{S_OK, {EFXNODE_TAVON1, EFXNODE_EQ, EFXNODE_ORIM_CHANNEL_GRAPHICEQ}};
    EXPECT_EQ(ask(kCodec, Speakers), expected);

    EXPECT_EQ(ask(speakers.endpoint()->id()).result, E_FAIL) << "there is no policy service yet";
    const auto policy = makeCom<FakePolicy<IPolicyConfigB>>(speakers.endpoint());
    EXPECT_EQ(ask(speakers.endpoint()->id()), expected);
    EXPECT_EQ(ask(L"unknown"), (Answer{E_FAIL, {}}));
}

TEST(EffectNodeInfo, AnIdLeadsToTheDataFlowAndAFullMaskToThePassThroughNode) {
    // A question by id has no data flow argument, so eCapture can only come from the endpoint
    // itself. With every bit of the mask set, the answer is the pass-through node and not an empty
    // list.
    const auto headset = plugInto(L"usb#vid_fffe&pid_000e", {Headset, eCapture}, ~0u);
    const auto policy = makeCom<FakePolicy<IPolicyConfigA>>(headset.endpoint());
    EXPECT_EQ(ask(headset.endpoint()->id()), (Answer{S_OK, {EFXNODE_PASSTHRU}}));
}

TEST(EffectNodeInfo, AnEncoderCountsOnlyIfItsObjectStarts) {
    EXPECT_FALSE(ask(model(8), SPDIF).supported.contains(EFXNODE_ENCODER_DDLIVE));
    const auto dolby = installDolbyEncoder();
    EXPECT_TRUE(ask(model(8), SPDIF).supported.contains(EFXNODE_ENCODER_DDLIVE));
    EXPECT_FALSE(ask(model(9), SPDIF).supported.contains(EFXNODE_ENCODER_DTS));
    // A question by hardware names no endpoint, so the encoder is started with FALSE and a null
    // pointer.
    EXPECT_EQ(dolby->starts.back(), RecordingProcessor::Start(FALSE, nullptr));

    const auto spdif = plugInto(L"usb#vid_fffe&pid_0008", {SPDIF});
    const auto policy = makeCom<FakePolicy<IPolicyConfigA>>(spdif.endpoint());
    // The encoder is still installed but now refuses to start, which has to count the same as not
    // being there.
    dolby->result = E_FAIL;
    EXPECT_FALSE(ask(spdif.endpoint()->id()).supported.contains(EFXNODE_ENCODER_DDLIVE));
    EXPECT_TRUE(dolby->starts.back().first) << "the encoder is told which endpoint is meant";
}

TEST(EffectNodeInfo, TheArchitectureComesFromThePathOrElseFromTheInstance) {
    const auto policy = makeCom<FakePolicy<IPolicyConfigA>>(
        makeCom<engine::Endpoint>(engine::EndpointOptions{.hardware = 29}));
    const auto info = makeCom<CEffectNodeInfo>();
    const auto architectureOf = [&](std::wstring id) {
        // Starts with a value that none of the checks expects, so a call that writes nothing is
        // noticed.
        APOINFO_HW_IDENTIFIER hardware = APOINFO_HW_TEST;
        EXPECT_EQ(info->GetAPOArchitecture(id.data(), &hardware), S_OK);
        EXPECT_EQ(info->GetAPOArchitecture(id.data(), nullptr), E_FAIL);
        return hardware;
    };
    // The instance names product 0x0034 while the path still stands for 29. The first answer shows
    // that the path wins; the second, after the path is emptied, that the instance is used.
    policy->store(FALSE).write(PKEY_Endpoint_DeviceInstance,
                               PropVariant(LR"({1}.USB\VID_FFFE&PID_0034\7&1)"));
    EXPECT_EQ(architectureOf(policy->endpoint->id()), 29u);
    policy->store(FALSE).write(PKEY_Endpoint_DevicePath, PropVariant());
    EXPECT_EQ(architectureOf(policy->endpoint->id()), APOINFO_HW_RETAIL_WEBCAM);
    EXPECT_EQ(architectureOf(L"unknown"), APOINFO_HW_UNKNOWN);
}

TEST(EffectNodeInfo, DeclinesTheCapabilityProbeAndRefusesBadArguments) {
    const auto policy = makeCom<FakePolicy<IPolicyConfigA>>(makeCom<engine::Endpoint>());
    std::wstring id = policy->endpoint->id();
    const auto info = makeCom<CEffectNodeInfo>();
    const auto aec = makeCom<CEffectNodeInfoAEC>();

    EffectQuery probe{EFXNODE_TOLVA_CAPABLE, 1};
    EXPECT_EQ(info->QuerySupportedEffectList(kCodec, LineLevel, eRender, 0, 1, &probe), S_OK);
    // Checks that the call wrote 0 and puts 1 back, so that the next call has to clear it again,
    // even though that one fails.
    EXPECT_EQ(std::exchange(probe.IsSupported, 1), 0);
    EXPECT_EQ(info->QuerySupportedEffectList(id.data(), 0, 1, &probe), E_FAIL);
    EXPECT_EQ(probe.IsSupported, 0);

    EffectQuery query{EFXNODE_EQ, 7};
    EXPECT_EQ(info->QuerySupportedEffectList(kCodec, Speakers, eRender, 0, 0, &query), E_INVALIDARG);
    EXPECT_EQ(info->QuerySupportedEffectList({HWTYPE{5}}, Speakers, eRender, 0, 1, &query), E_INVALIDARG);
    // Rejected arguments leave the entries untouched, unlike the E_FAIL above, which cleared the
    // probe.
    EXPECT_EQ(query.IsSupported, 7);

    // One entry at the end of a writable page, and a page behind it that cannot be written.
    constexpr size_t kPage = 4096;
    auto* pages = static_cast<char*>(mmap(nullptr, 2 * kPage, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_EQ(mprotect(pages, kPage, PROT_READ | PROT_WRITE), 0);
    // The entry ends exactly at the page border, so a count of 2 reaches into the read-only page.
    // The calls must answer E_FAIL there instead of crashing.
    EffectQuery* last = reinterpret_cast<EffectQuery*>(pages + kPage) - 1;
    for (const auto& [queries, count, result] :
         {std::tuple{last, 1u, S_OK}, {last, 2, E_FAIL}, {nullptr, 1, E_FAIL}}) {
        EXPECT_EQ(info->QuerySupportedEffectList(kCodec, Speakers, eRender, 0, count, queries), result);
        EXPECT_EQ(info->QuerySupportedEffectList(id.data(), 0, count, queries), result);
        EXPECT_EQ(aec->QuerySupportedEffectList(id.data(), 0, count, queries), result);
    }
    munmap(pages, 2 * kPage);
}

}  // namespace
}  // namespace qvapo::test
