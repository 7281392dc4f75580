/*
 * Tests how a row of modules agrees on the formats passed between neighbours. The Negotiate
 * functions look for a path between a fixed input and a fixed output format, from the first module
 * on or from the last one back, and apply it through SetFormats if told to. The Propose functions
 * pick a format close to the wanted one for one end while the other is given. Probe modules answer
 * from prepared lists, and a refusing probe records the candidates in the order the search brings
 * them. The final test relocks whole chains instead and compares the audio.
 */
#include "Container/Chain/Negotiation.h"

#include <gmock/gmock.h>

#include "../ProbeModule.h"

namespace qvapo::test {
namespace {

using testing::ElementsAre;
using testing::Pair;
using ModuleList = std::vector<ComPtr<IAPOEfxMod>>;

constexpr EfxFormat planar(uint32_t rate, uint32_t channels, uint32_t mask) {
    return {rate, channels, mask, false, 32};
}

ComPtr<ProbeModule> offering(const FormatList& offers) {
    const auto probe = makeCom<ProbeModule>();
    // One answer serves both directions: the proposed format is ignored, the list is copied out
    // and the comma expression returns S_OK. The lambda owns its copy of the offers, so callers
    // can pass a temporary.
    probe->inputs =
        probe->outputs = [offers](const EfxFormat&, FormatList& list) { return list = offers, S_OK; };
    return probe;
}

/// A module that notes what it is asked about, and takes nothing.
ComPtr<ProbeModule> refusing(std::vector<EfxFormat>& asked) {
    const auto probe = makeCom<ProbeModule>();
    // The lambda keeps a reference to the caller's vector, which has to outlive the module.
    // Entries are only appended, so a test that searches twice must clear the vector in between.
    probe->inputs = probe->outputs = [&asked](const EfxFormat& proposed, FormatList& list) {
        asked.push_back(proposed);
        list = {{proposed}};  // a list that comes with a failure does not count
        return E_FAIL;
    };
    return probe;
}

MATCHER_P(IsFormat, expected, "") { return sameFormat(arg, expected); }

TEST(Negotiation, StepsThroughTheChannelLayouts) {
    EfxFormat format = planar(48000, 1, 0x4);
    std::vector<std::pair<uint32_t, uint32_t>> layouts;
    // Each call changes the format in place, and false ends the loop. The starting layout, mono
    // with mask 0x4, is not recorded, so these 14 steps stand for 15 layouts; WalksRanges relies
    // on both figures.
    while (AdjustChannelLayout(format))
        layouts.emplace_back(format.channelCount, format.channelMask);
    EXPECT_THAT(layouts, ElementsAre(Pair(1, 0), Pair(2, 0x3), Pair(2, 0), Pair(4, 0x33), Pair(4, 0x107),
                                     Pair(4, 0), Pair(6, 0x60F), Pair(6, 0x3F), Pair(6, 0), Pair(7, 0x13F),
                                     Pair(7, 0x70F), Pair(7, 0), Pair(8, 0x63F), Pair(8, 0)));

    // Each row holds a count and mask that the sequence above lacks, then the expected result.
    // With 1, 2 or 8 channels the mask drops to 0 at the same count. With 4, 6 or 7 the step leads
    // to the first layout of the next count, so 4 channels with 0xF become 6 with 0x60F. Counts of
    // 3 and 9 are not in the sequence: the call returns false and the format stays as it was.
    const uint32_t unlisted[][4] = {{1, 0x1, 1, 0},       {2, 0x30, 2, 0},     {4, 0xF, 6, 0x60F},
                                    {6, 0x137, 7, 0x13F}, {7, 0x7F, 8, 0x63F}, {8, 0xFF, 8, 0},
                                    {3, 0x7, 3, 0x7},     {9, 0, 9, 0}};
    for (const auto& [channels, mask, nextChannels, nextMask] : unlisted) {
        format = planar(48000, channels, mask);
        EXPECT_EQ(AdjustChannelLayout(format), channels != 3 && channels != 9);
        EXPECT_THAT(format, IsFormat(planar(48000, nextChannels, nextMask)));
    }
}

TEST(Negotiation, TriesExactThenCompatibleThenOtherOffers) {
    const EfxFormat goal = planar(48000, 2, 0x3), unmasked = planar(48000, 2, 0),
                    slow = planar(44100, 2, 0x3), single = planar(48000, 1, 0x4);
    std::vector<EfxFormat> asked;
    // The goal is offered last but has to be tried first. Then come kEngineStereo and unmasked as
    // compatible formats, then slow and single, each group in the order of the offer. The second
    // module refuses every candidate, which forces the search through all five.
    const ModuleList forwards{offering({{slow, kEngineStereo, single, unmasked, goal}}), refusing(asked)};
    const auto inOrder = ElementsAre(IsFormat(goal), IsFormat(kEngineStereo), IsFormat(unmasked),
                                     IsFormat(slow), IsFormat(single));

    EXPECT_FALSE(NegotiateOutputFormat(forwards, goal, goal, Apply::Yes, 0));
    EXPECT_THAT(asked, inOrder);
    asked.clear();
    // This search begins at the last module, so the list is turned round to let the offering
    // module answer first again.
    EXPECT_FALSE(NegotiateInputFormat(ModuleList{forwards[1], forwards[0]}, goal, goal, Apply::Yes));
    EXPECT_THAT(asked, inOrder);

    // No further module could convert what this one offers, so a compatible format is not enough:
    // the goal itself would have to be on the list.
    EXPECT_FALSE(
        NegotiateInputFormat(ModuleList{offering({{unmasked, kEngineStereo}})}, goal, goal, Apply::No));
}

TEST(Negotiation, WalksRanges) {
    const auto walk = [](const EfxFormat& lowest, const EfxFormat& highest) {
        std::vector<EfxFormat> asked;
        // The true marks the two formats as the ends of a range. As the second module refuses each
        // point, the walk runs to its end and asked shows all of it.
        NegotiateOutputFormat(ModuleList{offering({{lowest, highest}, true}), refusing(asked)}, lowest,
                              kEngineAc3, Apply::No, 0);
        return asked;
    };
    const std::vector<EfxFormat> wide = walk(planar(44100, 1, 0x4), planar(48000, 8, 0));
    // The first rate goes through all 15 layouts, from mono with 0x4 to eight channels with 0. The
    // second starts at mono with 0 and so has 14. Index 22 is the eighth of those, 15 + 7.
    ASSERT_EQ(wide.size(), 15u + 14u);
    EXPECT_THAT(wide[15], IsFormat(planar(48000, 1, 0)));  // the mask carries over from the rate before
    EXPECT_THAT(wide[22], IsFormat(planar(48000, 6, 0x3F)));

    // Eight channels with mask 0 is the last layout, so each rate adds one question and the size
    // counts rates.
    EXPECT_EQ(walk(planar(22050, 8, 0), planar(384000, 8, 0)).size(), 5u);
    // A range that starts at one of these rates is not stepped through: only its lowest format is
    // asked about, although it reaches up to 192000.
    for (const uint32_t rate : {16000, 32000})
        EXPECT_THAT(walk(planar(rate, 8, 0), planar(192000, 8, 0)),
                    ElementsAre(IsFormat(planar(rate, 8, 0))));
}

TEST(Negotiation, AppliesOnlyThePathThatSucceedsAndIgnoresRefusals) {
    const EfxFormat in = planar(48000, 2, 0x3), deadEnd = planar(48000, 5, 0), out = planar(48000, 6, 0x3F);
    const Probes probes{offering({{deadEnd, planar(48000, 6, 0x60F), out}}), makeCom<ProbeModule>(),
                        makeCom<ProbeModule>()};
    const ModuleList modules(probes.begin(), probes.end());
    // The middle module fails its SetFormats, yet the negotiation must still report success and go
    // on to the third.
    probes[1]->failingCall = "SetFormats";

    // Without applying, no probe records a call. The last argument still arrives as the output
    // mode of the second and third module, while the first has 0.
    EXPECT_TRUE(NegotiateOutputFormat(modules, in, out, Apply::No, 1));
    for (const auto& probe : probes) {
        EXPECT_THAT(probe->calls, testing::IsEmpty());
        EXPECT_EQ(probe->outputMode_, probe == probes[0] ? 0u : 1u);
    }
    // Exactly one SetFormats for each module shows that abandoned candidates were not applied. The
    // first module does the whole conversion; the other two have the same format on both sides.
    EXPECT_TRUE(NegotiateOutputFormat(modules, in, out, Apply::Yes, 0));
    for (const auto& probe : probes) {
        EXPECT_THAT(probe->calls, ElementsAre("SetFormats"));
        EXPECT_THAT(probe->inFormat_, IsFormat(probe == probes[0] ? in : out));
        EXPECT_THAT(probe->outFormat_, IsFormat(out));
    }

    EXPECT_TRUE(NegotiateInputFormat(modules, out, planar(48000, 6, 0), Apply::Yes));
    EXPECT_THAT(probes[2]->inFormat_, IsFormat(out));
    EXPECT_THAT(probes[2]->outFormat_, IsFormat(planar(48000, 6, 0)));
}

TEST(Negotiation, AProposalGivesWayInFormThenRateThenLayout) {
    const EfxFormat wanted{32000, 2, 0x3, true, 32}, given = planar(88200, 6, 0x60F);
    const auto with = [&](uint32_t rate, uint32_t channels, uint32_t mask, bool interleaved = true) {
        return EfxFormat{rate, channels, mask, interleaved, 32};
    };
    // In the order of preference: each is proposed while those before it are not on offer.
    std::vector<EfxFormat> offers{wanted,
                                  with(32000, 2, 0x3, false),
                                  with(16000, 2, 0x3),
                                  with(44100, 2, 0x3, false),
                                  with(192000, 2, 0x3),
                                  with(88200, 2, 0x3),
                                  with(32000, 6, 0x3F),
                                  with(48000, 6, 0x3F),
                                  with(32000, 6, 0x60F),
                                  given};
    // The remaining offers are listed in reverse, so simply taking the first one would fail until
    // a single offer is left. Erasing the best offer makes the next one the expected answer. The
    // two calls mirror each other: the wanted format is the input in one and the output in the
    // other.
    for (; !offers.empty(); offers.erase(offers.begin())) {
        const ModuleList modules{offering({{offers.rbegin(), offers.rend()}})};
        EXPECT_THAT(ProposeInputFormats(modules, wanted, given).value(), IsFormat(offers[0]))
            << offers.size();
        EXPECT_THAT(ProposeOutputFormats(modules, given, wanted).value(), IsFormat(offers[0]))
            << offers.size();
    }
    // Four channels match neither the wanted two nor the given six, so nothing can be proposed.
    EXPECT_FALSE(ProposeInputFormats(ModuleList{offering({{with(48000, 4, 0x33)}})}, wanted, given));

    // Against a range, only the two rates in question are tried.
    const ModuleList range{offering({{with(44100, 2, 0x3), with(96000, 2, 0x3)}, true})};
    EXPECT_FALSE(ProposeInputFormats(range, wanted, given));
    EXPECT_THAT(ProposeInputFormats(range, wanted, with(44100, 2, 0x3)).value(),
                IsFormat(with(44100, 2, 0x3)));
}

TEST(Negotiation, AsksEachQuestionOnceInALongChainThatFailsAtItsEnd) {
    size_t questions = 0;
    ModuleList modules;
    while (modules.size() < 19) {
        const auto probe = makeCom<ProbeModule>();
        probe->outputs = [&](const EfxFormat&, FormatList& list) {
            list = {{planar(48000, 2, 0x3), planar(48000, 2, 0), kEngineStereo}};
            // Trying every combination would mean 3 to the power of 19 paths, over a billion. From
            // the thousandth question on the probes fail, so a search that repeats itself ends in
            // a failed expectation, not in a hang.
            return ++questions < 1000 ? S_OK : E_FAIL;
        };
        modules.push_back(probe);
    }
    std::vector<EfxFormat> asked;
    modules.push_back(refusing(asked));

    EXPECT_FALSE(NegotiateOutputFormat(modules, kEngineStereo, kEngineStereo, Apply::No, 0));
    // Three formats at each of 20 modules limit the count to 60. The exchange also resets it for
    // the second search.
    EXPECT_LE(std::exchange(questions, 0), 3 * modules.size());
    EXPECT_FALSE(ProposeOutputFormats(modules, kEngineStereo, kEngineStereo));
    EXPECT_LE(questions, 3 * modules.size());
}

TEST(Negotiation, LeavesNoModuleOnItsEarlierFormatsOverAMaskThatTheListsReplace) {
    const std::pair<uint32_t, uint32_t> masks[] = {
        {0x1, kMaskMono}, {0x30, kMaskStereo}, {0xB, kMask3Point0}};
    for (const auto& [odd, usual] : masks) {
        for (const ModuleId edge : {EDGE_PASSTHRU, EDGE_PLANAR}) {
            Chain chain({EFXNODE_PASSTHRU}, layout(kMask7Point1, 96000), {},
                        {.kind = ContainerKind::GFX, .startId = edge, .endId = edge, .callFrames = 480});
            // The chain was first locked with eight channels at 96000 Hz. This lock pairs an
            // unusual input mask with the usual one for the same channel count, for example 0x30
            // with stereo. A module still on the earlier formats would alter the samples and break
            // the exact comparison.
            chain.relock({layout(odd, 48000), layout(usual, 48000)});
            const Audio input = noiseAudio(CountChannels(odd), 960);
            EXPECT_TRUE(chain.process(input) == input) << "mask " << odd << ", edge " << edge;
        }
    }
}

}  // namespace
}  // namespace qvapo::test
