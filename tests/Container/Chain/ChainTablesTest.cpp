/*
 * Checks the tables that turn a device into a chain of modules. A container kind and a triple of
 * hardware, endpoint and configuration select a template id; the template, thinned by a feature
 * mask, becomes the node list that a container builds. The first tests pin single results of these
 * steps, and the last two walk all rows and templates for rules that each new entry must also
 * keep.
 */
#include "Container/Chain/ChainTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace qvapo::test {
namespace {

using enum ContainerKind;
using Nodes = std::vector<ModuleId>;

constexpr ContainerKind kKinds[] = {LFX, SFX, GFX, MFX, EFX, OSFX, OMFX};

EffectNodeList build(uint32_t templateId, uint64_t mask = 0) {
    return BuildEffectNodeList(findChainTemplate(templateId), mask);
}

TEST(ChainTables, SelectByKindAndTriple) {
    const auto lookUp = [](ContainerKind kind, uint32_t hardware, uint32_t endpoint, uint32_t config = 0) {
        return LookupChainTemplate(kind, {APOINFO_HW_IDENTIFIER{hardware}, EndpointId{endpoint}, config});
    };
    // The generic template is expected for hardware 53 at four endpoints, the variant for hardware
    // 29 at endpoint 2 with configuration 1. An id of 0 means that no row matches.
    for (const auto& [kind, generic, variant] : {std::tuple{LFX, 85u, 49u},
                                                 {SFX, 85, 49},
                                                 {GFX, 86, 47},
                                                 {MFX, 87, 48},
                                                 {EFX, 40, 40},
                                                 {AECMFX, 0, 0}}) {
        for (const uint32_t endpoint : {1, 2, 3, 5})
            EXPECT_EQ(lookUp(kind, 53, endpoint), generic);
        EXPECT_EQ(lookUp(kind, 29, 2, 1), variant);
        // Hardware 53 at endpoint 1 has a row for configuration 0 only, so all three parts of the
        // triple must match; there is no fallback.
        EXPECT_EQ(lookUp(kind, 53, 1, 1), 0u);
        EXPECT_EQ(lookUp(kind, 0, 0), 0u);
    }
    EXPECT_EQ(lookUp(SFX, 53, 4), 84u);
    EXPECT_EQ(lookUp(SFX, 52, 4), 83u);
    EXPECT_EQ(lookUp(SFX, 29, 1), 8u);
}

TEST(ChainTables, KeepOneUpmixerAndOneBassStage) {
    // With nothing masked, module 4 is kept and its rival 3 dropped. Bit 4 (0x10) removes 4, so 3
    // takes its place, and masking 3 instead (0x08) changes the reported generation from 1 to 3.
    const EffectNodeList both = build(85);
    EXPECT_EQ(both.nodes, (Nodes{1, 4, 27, 15, 1}));
    EXPECT_EQ(both.tavonGeneration, 1u);
    EXPECT_TRUE(both.changesChannelLayout);
    EXPECT_EQ(build(85, 0x10).nodes, (Nodes{1, 3, 27, 15, 1}));
    EXPECT_EQ(build(85, 0x08).tavonGeneration, 3u);

    const EffectNodeList bass = build(9);
    EXPECT_EQ(bass.nodes, (Nodes{1, 5, 8, 6, 1}));
    EXPECT_EQ(bass.tavonGeneration, 0u);
    EXPECT_FALSE(bass.changesChannelLayout);
    // Bit 6 (0x40) removes module 6, and 7, which gave way to it above, takes over the bass stage.
    EXPECT_EQ(build(9, 0x40).nodes, (Nodes{1, 5, 8, 7, 1}));
}

TEST(ChainTables, AChainWithoutEffectsIsThePassThroughChain) {
    // The mask 0x1E0 sets bits 5 to 8, which remove modules 5, 6, 7 and 8 and so all that template
    // 9 holds between its ends. The ends then change from 1 to 0 as well.
    for (const EffectNodeList& list : {build(9, 0x1E0), build(214), build(133), build(1000)})
        EXPECT_EQ(list.nodes, (Nodes{0, 0, 0}));
    // A template that was emptied keeps its id, while an unknown one is reported as 0.
    EXPECT_EQ(build(9, 0x1E0).templateId, 9u);
    EXPECT_EQ(build(1000).templateId, 0u);
}

TEST(ChainTables, EachFeatureBitRemovesItsModulesButNeverTheEnds) {
    // The index is the bit and the entry the ids that it removes. Bit and id agree only in places:
    // bit 12 removes module 13, and bit 24 removes 12. The entries from bit 48 on are empty, so
    // those bits must remove nothing.
    const Nodes removedByBit[64] = {{0},  {1},      {2},  {3, 65},  {4, 66}, {5},      {6},  {7},  {8},  {9},
                                    {10}, {11},     {13}, {14},     {15},    {16},     {17}, {18}, {19}, {20},
                                    {21}, {22},     {23}, {24, 71}, {12},    {25},     {26}, {27}, {28}, {29},
                                    {30}, {31},     {62}, {63},     {68},    {33, 34}, {35}, {36}, {37}, {38},
                                    {40}, {76, 77}, {78}, {80},     {48},    {52},     {53}, {54}};
    // Ids 0 to 99 in two lists, each short enough for every position in it to be marked.
    for (const auto& [first, last] : {std::pair<ModuleId, ModuleId>{0, 60}, {61, 99}}) {
        Nodes every{EDGE_PLANAR};
        for (ModuleId id = first; id <= last; ++id)
            every.push_back(id);
        every.push_back(EDGE_PASSTHRU);

        for (size_t bit = 0; bit < 64; ++bit) {
            Nodes expected = every;
            // The search starts after the front node because the ends carry ids that also occur
            // between them. Bits 0 and 1 must remove the inner node and leave both ends standing.
            for (const ModuleId id : removedByBit[bit])
                if (id >= first && id <= last)
                    expected.erase(std::find(expected.begin() + 1, expected.end(), id));
            EXPECT_EQ(FilterEffectNodesByFeatureMask(every, uint64_t{1} << bit), expected) << "bit " << bit;
        }
    }
}

TEST(ChainTables, OnlyTheFirstSixtyFourPositionsCanBeRemoved) {
    // A 71-node list of modules without a bit, with the bass boost at positions 63, 64 and 69.
    Nodes nodes(71, EFXNODE_AUDIO_POSITION);
    nodes.front() = EDGE_PLANAR;
    nodes.back() = EDGE_PLANAR;
    for (const size_t position : {63, 64, 69})
        nodes[position] = EFXNODE_BASSBOOST;

    // Positions count from 0, so 63 is the last that can be marked; the same module at 64 and 69
    // stays.
    Nodes expected = nodes;
    expected.erase(expected.begin() + 63);
    EXPECT_EQ(FilterEffectNodesByFeatureMask(nodes, uint64_t{1} << EFXNODE_BASSBOOST), expected);
    // Even with every bit set only position 63 goes, since the other nodes within reach are an end
    // or have no bit: 71 - 1 = 70.
    EXPECT_EQ(FilterEffectNodesByFeatureMask(nodes, ~uint64_t{0}).size(), 70u);
}

TEST(ChainTables, RowsAreUniqueAndReachEveryModuleThatShips) {
    std::set<ModuleId> reached;
    for (const ContainerKind kind : kKinds) {
        const auto table = chainTable(kind);
        for (const auto& [device, templateId] : table) {
            EXPECT_EQ(std::ranges::count(table, device, &ChainTableRow::device), 1) << device.hwId;
            const EffectNodeList list = BuildEffectNodeList(kind, device, 0);
            EXPECT_EQ(list.templateId, templateId);
            // The end nodes are left out, so that ids 0 and 1 count as reached only where they
            // stand as modules.
            reached.insert(list.nodes.begin() + 1, list.nodes.end() - 1);

            // Control software does not see the mode table.
            const auto reports = [&device = device](ContainerKind other) {
                return other != MFX && findChainRow(other, device);
            };
            EXPECT_TRUE(std::ranges::any_of(kKinds, reports)) << device.hwId;
        }
    }
    const std::set<ModuleId> withoutClassOrRow{9, 42, 43, 44, 45, 46, 51, 59, 60, 67, 49, 82, 83};
    // Each id must be in exactly one of the two sets. A module that gains its first row therefore
    // has to leave the list above, and one that loses its last row has to join it.
    for (ModuleId id = 0; id <= EFXMOD_DATA_INJECT; ++id)
        EXPECT_NE(reached.contains(id), withoutClassOrRow.contains(id)) << id;
}

TEST(ChainTables, ModulesStandInTheSectionsThatTheyNeed) {
    struct Section {
        ModuleId opener, closer;
        std::set<ModuleId> members;
    };
    // Each section is checked by itself, so modules 16 and 36, which are members of two, must
    // stand inside both at once.
    const Section sections[] = {{62, 63, {28, 29, 53, 56}},
                                {22, 23, {16, 17, 21, 30, 36, 50}},
                                {72, 73, {16, 36}},
                                {78, 77, {29, 32, 40, 58}}};
    for (const auto& [id, all] : chainTemplates()) {
        const auto nodes = all.subspan(1, all.size() - 2);
        for (const auto& [opener, closer, members] : sections) {
            bool inside = false;
            for (const ModuleId node : nodes) {
                // The opener already counts as inside and the closer as outside. A closer without
                // its opener changes nothing.
                inside = node == opener || (inside && node != closer);
                EXPECT_TRUE(inside || !members.contains(node)) << "module " << node << " of template " << id;
                // The STFT section is strict in both directions: its members need it, and no other
                // module may stand in it.
                EXPECT_FALSE(inside && opener == EFXMOD_STFT && node != opener && !members.contains(node))
                    << "module " << node << " of template " << id << " would be given spectra";
            }
            // A section still open after the last module has no closer in its template.
            EXPECT_FALSE(inside) << "template " << id;
        }
    }
}

}  // namespace
}  // namespace qvapo::test
