/*
 * Checks how a family of spatial modules routes, upmixes, duplicates and virtualises channels for
 * speakers and headphones. Most tests build a chain for a pair of speaker masks, play a tone or an
 * impulse in chosen speakers, and compare gains, delays or ear cues with expected numbers. Tones
 * are measured at the end of the signal, after filters and glides have settled. Others change
 * settings on a running chain to see what it reports, how it moves to the new state, and when it
 * restarts. The last test puts a second module class through the same gain helpers.
 */
#include <gtest/gtest.h>

#include "Effects/Spatial/StereoSurroundEfxMod.h"
#include "Effects/Spatial/TavonEfxMod.h"
#include "Support/Chain/Chain.h"
#include "Support/Ears.h"

namespace qvapo::test {
namespace {

constexpr auto kOnHeadphones = PKEY_QV_Tavon_2.at<bool>(0);
constexpr auto kOnStereo = PKEY_QV_Tavon_2.at<bool>(1);
constexpr auto kOnSpeakers = PKEY_QV_Tavon_2.at<bool>(2);
constexpr auto kStereoBalance = PKEY_QV_Tavon_2.at<int32_t>(4);
constexpr auto kSpeakerBalance = PKEY_QV_Tavon_2.at<int32_t>(5);
constexpr auto kDuplicate = PKEY_QV_Tavon_3.at<bool>(0);
constexpr auto kDuplicateBalance = PKEY_QV_Tavon_3.at<int32_t>(1);
constexpr auto kLfeLowpass = PKEY_QV_Tavon_4.at<bool>(0);
constexpr auto kCrossover = PKEY_QV_Tavon_4.at<uint32_t>(2);

const Settings kRoom{{PKEY_QV_SharedEnable, true}, {kOnHeadphones, true}};

/// A gain that stands for anything below -60 dB.
constexpr double kNone = -400;

// Channels are stored in the order of their mask bits, so a speaker's index is the number of set
// bits below its own. Side left, 0x200, is channel 6 in 0x63F but channel 4 in 0x60F. The speaker
// has to be in the mask; otherwise the result is the index of the next one above it.
size_t indexOf(size_t slot, uint32_t mask) { return std::popcount(mask & (speakerBit(slot) - 1)); }

Chain adapter(ModuleId id, uint32_t inMask, uint32_t outMask, const Settings& settings = {},
              uint32_t rate = 48000) {
    return Chain({id}, {layout(inMask, rate), layout(outMask, rate)}, settings, {.kind = ContainerKind::SFX});
}

/// The settled gain to every output channel, for one tone in the input speakers of `playing`.
std::vector<double> gainsDb(Chain& chain, uint32_t playing, double hz = 1000, double seconds = 0.3) {
    const Format in = chain.formats().input;
    // The length is a whole number of calls, taking 100 calls to the second: 0.3 s gives 30 calls.
    const size_t frames = static_cast<size_t>(seconds * 100) * chain.callFrames();
    Audio input(in.channels, Signal(frames));
    forEachSpeaker(playing, [&](size_t slot) {
        input[indexOf(slot, in.channelMask)] = sine(hz, in.sampleRate, frames, 0.1);
    });

    std::vector<double> gains;
    // The last 100 ms are measured, so 0.3 s leaves 200 ms for settling. The tone has amplitude
    // 0.1, which is -20 dB, and adding 20 turns the level into a gain.
    for (const Signal& channel : chain.process(input))
        gains.push_back(toneDb(tail(channel, in.sampleRate / 10), hz, in.sampleRate) + 20);
    return gains;
}

void expectGains(const std::vector<double>& gains, const std::vector<double>& expected) {
    // The sizes must agree before the loop indexes both vectors. A failure leaves this helper
    // only; the calling test carries on.
    ASSERT_EQ(gains.size(), expected.size());
    for (size_t c = 0; c < gains.size(); ++c) {
        if (expected[c] == kNone)
            EXPECT_LT(gains[c], -60) << "channel " << c;
        else
            EXPECT_NEAR(gains[c], expected[c], 0.05) << "channel " << c;
    }
}

TEST(Tavon, SendsEachSpeakerWhereItBelongs) {
    constexpr double _ = kNone;
    const Settings upmix{{kOnSpeakers, true}}, duplicate{{kDuplicate, true}};
    // The masks are 0x3F for 5.1 with backs, 0x60F for 5.1 with sides, 0x63F for 7.1, and 0x13F or
    // 0x70F for 6.1 with a back centre. One speaker of `in` plays 1 kHz, and `db` lists the gain
    // to the channels of `out` in the order of their mask bits.
    const struct {
        const char* what;
        uint32_t in, out;
        Settings settings;
        // Some gains follow from others. The LFE is mixed at 5.5 dB, and a low-pass with its
        // crossover at the tone takes off 6.02, leaving -0.52. A crossover of 24000 Hz, half the
        // sample rate, cannot be used: the tone drops by 40.11 dB, so a far lower one is in force.
        // A side folded into 5.1 is shared between back and front as amplitudes 0.634 and 0.366,
        // which add up to 1.
        SpeakerSlot from;
        // Balance lowers one end and leaves the other alone: at 50 the upmixed rears fall by 6.02
        // dB, from -1.74 to -7.76, and at -50 duplication halves the fronts. Without rears, as in
        // 3.0, it changes nothing. When duplicating, a front gives 10 dB less to the centre than
        // it keeps, and the two powers, 0.91 and 0.09, add up to 1.
        std::vector<double> db;
        uint32_t rate = 48000;
    } cases[] = {
        {"downmix front", 0x3F, 0x3, {}, kFrontLeft, {0, _}},
        {"downmix back", 0x3F, 0x3, {}, kBackLeft, {0, _}},
        {"downmix centre", 0x3F, 0x3, {}, kFrontCentre, {-3.01, -3.01}},
        {"downmix LFE", 0x3F, 0x3, {}, kLowFrequency, {5.5, 5.5}},
        {"LFE to full range", 0x3F, 0x33, {{kFullRangeSpeakersKey, 0x30u}}, kLowFrequency, {_, _, 5.5, 5.5}},
        {"LFE low-pass",
         0x3F,
         0x3,
         {{kLfeLowpass, true}, {kCrossover, 1000u}},
         kLowFrequency,
         {-0.52, -0.52}},
        {"impossible crossover",
         0x3F,
         0x3,
         {{kLfeLowpass, true}, {kCrossover, 24000u}},
         kLowFrequency,
         {-34.61, -34.61}},
        {"3.1 keeps its LFE", 0x3F, 0xF, {}, kLowFrequency, {_, _, _, 0}},
        {"sides to backs", 0x60F, 0x3F, {}, kSideLeft, {-8.73, _, _, _, -3.96, _}},
        {"backs to sides", 0x3F, 0x60F, {}, kBackRight, {_, _, _, _, _, 0}},
        {"quad to sides", 0x33, 0x60F, {}, kBackLeft, {_, _, _, _, 0, _}},
        {"back centre to 7.1", 0x70F, 0x63F, {}, kBackCentre, {_, _, _, _, -3.01, -3.01, _, _}},
        {"5.1 to 7.1", 0x3F, 0x63F, upmix, kBackLeft, {_, _, _, _, 0, _, _, _}},
        {"to mono", 0x3, 0x4, {}, kFrontRight, {0}},
        {"LFE to mono", 0x3F, 0x4, {}, kLowFrequency, {0}},
        {"from mono", 0x4, 0x3F, {}, kFrontCentre, {0, 0, _, _, _, _}},
        {"headphones", 0x3F, 0x3F, {{PKEY_QV_SharedEnable, true}}, kBackRight, {_, 0, _, _, _, _}},
        {"no room at 96 kHz", 0x3F, 0x3, kRoom, kBackLeft, {0, _}, 96000},
        {"only a copy at 32 kHz", 0x3, 0x3F, upmix, kFrontLeft, {0, _, _, _, _, _}, 32000},
        {"upmix", 0x3, 0x3F, upmix, kFrontLeft, {-0.92, _, -20, _, -1.74, -8.92}},
        {"upmix to quad", 0x3, 0x33, upmix, kFrontRight, {_, 0, -8.92, -1.74}},
        {"upmix to 3.0",
         0x3,
         0x7,
         {{kOnSpeakers, true}, {kSpeakerBalance, -50}},
         kFrontLeft,
         {-0.92, _, -20}},
        {"upmix balance",
         0x3,
         0x60F,
         {{kOnSpeakers, true}, {kSpeakerBalance, 50}},
         kFrontLeft,
         {-0.92, _, -20, _, -7.76, -14.94}},
        {"widening", 0x3, 0x3, {{kOnStereo, true}}, kFrontLeft, {2.71, _}},
        {"balance beyond its range",
         0x3,
         0x3,
         {{kOnStereo, true}, {kStereoBalance, -500}},
         kFrontLeft,
         {0, _}},
        {"duplication", 0x3, 0x3F, duplicate, kFrontLeft, {-0.41, _, -10.41, _, 0, _}},
        {"duplication to 6.1", 0x3, 0x13F, duplicate, kFrontLeft, {-0.41, _, -10.41, _, -0.41, _, -10.83}},
        {"duplication to 7.1", 0x3, 0x63F, duplicate, kFrontRight, {_, -0.41, -10.41, _, _, -0.41, _, -0.41}},
        {"duplication balance",
         0x3,
         0x33,
         {{kDuplicate, true}, {kDuplicateBalance, -50}},
         kFrontLeft,
         {-6.02, _, 0, _}},
        {"no duplication on stereo", 0x3, 0x3, duplicate, kFrontLeft, {0, _}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Chain chain = adapter(EFXNODE_TAVON1, c.in, c.out, c.settings, c.rate);
        expectGains(gainsDb(chain, speakerBit(c.from)), c.db);
    }
}

TEST(Tavon, TheMatrixRearsAreLateAndTheOtherSpeakersLieBetween) {
    const auto respond = [](uint32_t mask) {
        return adapter(EFXNODE_TAVON1, kMaskStereo, mask, {{kOnSpeakers, true}}).impulseResponse(960);
    };
    const auto onset = [](const Signal& x) {
        // Finds the first frame that is clearly not silent. A silent channel would give the full
        // length, 960, and so fail the comparisons below.
        return std::ranges::find_if(x, [](float v) { return std::abs(v) > 1e-4f; }) - x.begin();
    };
    // The factor sqrt(0.5) is about 0.707, the -3 dB share for a speaker that lies between two
    // others.
    const auto between = [](const Signal& a, const Signal& b) { return scaled(mixed(a, b), std::sqrt(0.5)); };

    const Audio seven = respond(kMask7Point1), six = respond(kMask6Point1);
    // 480 frames are 10 ms and 528 are 11 ms, so the two rears are also 1 ms apart from each
    // other.
    EXPECT_EQ(onset(seven[4]), 480);
    EXPECT_EQ(onset(seven[5]), 528);
    EXPECT_LT(maxDifference(seven[6], between(seven[0], seven[4])), 1e-6);
    EXPECT_LT(maxDifference(seven[7], between(seven[1], seven[5])), 1e-6);
    EXPECT_LT(maxDifference(six[6], between(six[4], six[5])), 1e-6);
}

TEST(Tavon, TheBandSplitUpmixerSteersAtEveryRate) {
    // The delay in frames doubles with each step up in rate range, which keeps it at roughly 43 to
    // 64 ms.
    for (auto [rate, delay] : {std::pair{44100u, 2048u},
                               {48000u, 2048u},
                               {64000u, 4096u},
                               {96000u, 4096u},
                               {128000u, 8192u},
                               {192000u, 8192u}}) {
        SCOPED_TRACE(rate);
        Chain chain = adapter(EFXNODE_TAVON3, kMaskStereo, kMask5Point1, {{kOnSpeakers, true}}, rate);
        const Signal input = noise(3 * delay, 0.1);
        const size_t lag =
            delayOf(chain.processAligned({input, Signal(input.size())})[0], input, delay + 200);
        EXPECT_GE(lag, delay);
        // The upper bound grows with the delay: 2048 allows 15 frames more, 8192 allows 63.
        EXPECT_LT(lag, delay + delay / 128);

        const std::vector<double> left = gainsDb(chain, speakerBit(kFrontLeft), 1000, 0.7);
        EXPECT_NEAR(left[0], 0, 0.3);
        EXPECT_LT(left[2], -45);

        // The sum at -3 dB, and the presence filter. That is designed for 48 kHz at most, and so lies lower
        // where the mid stage runs slower.
        const std::vector<double> both = gainsDb(chain, kMaskStereo, 1000, 2);
        // Two equal tones add up to 6.02 dB, and 3 dB less leaves about 3; the other 3.9 of the
        // 6.92 have to come from the presence filter. The rates that are no multiple of 48000,
        // here 44.1, 64 and 128 kHz, get the wider tolerance.
        EXPECT_NEAR(both[2], 6.92, rate % 48000 == 0 ? 0.3 : 1.5);
        EXPECT_LT(std::max(both[0], both[1]), -30);
    }
}

TEST(Tavon, TheBandSplitUpmixerReachesStereoThroughTheVirtualizer) {
    const Audio input = noiseAudio(2, 48000, 0.1);
    // The input is shared by the renders, so subtracting one output from another leaves just what
    // the settings changed.
    const auto render = [&](const Settings& settings) {
        return adapter(EFXNODE_TAVON3, kMaskStereo, kMaskStereo, settings).processAligned(input)[0];
    };
    // Without rears the fronts come through whole; the virtual rears add to them.
    const Signal frontsOnly = render({{kOnStereo, true}, {kStereoBalance, 100}});
    EXPECT_NEAR(rmsDb(tail(frontsOnly, 24000)), rmsDb(input[0]), 0.1);
    // Subtracting the fronts isolates the virtual rears. They must be clearly present, within 20
    // dB of the input for loudspeakers and within 6 dB for the headphone room.
    EXPECT_GT(rmsDb(tail(mixed(render({{kOnStereo, true}}), frontsOnly, -1), 24000)), rmsDb(input[0]) - 20);
    EXPECT_GT(rmsDb(tail(mixed(render(kRoom), frontsOnly, -1), 24000)), rmsDb(input[0]) - 6);
}

TEST(Tavon, VirtualSpeakersHaveTheCuesOfTheirPlaces) {
    const struct {
        bool room;
        SpeakerPair pair;
        // Bounds in microseconds and dB for the left speaker of the pair. The order of the rows
        // matters, because the treble check after the loop picks the room's side and back by
        // index. There is no front pair for loudspeakers, as the fronts pass through unprocessed
        // there.
        double leastItd, mostItd, leastIld;
    } cases[] = {
        {true, kFrontPair, 300, 460, 5},  {true, kSidePair, 700, 920, 8},   {true, kBackPair, 450, 650, 7},
        {false, kSidePair, 700, 1000, 8}, {false, kBackPair, 480, 1000, 8},
    };
    for (const uint32_t rate : {44100, 48000}) {
        std::vector<double> trebleDb;
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, case " << &c - cases);
            Chain chain = adapter(EFXNODE_TAVON1, kMask7Point1, kMaskStereo,
                                  c.room ? kRoom : Settings{{kOnStereo, true}}, rate);
            const auto hear = [&](size_t slot) {
                // A block of exact silence would clear the speaker path's biquads and cut their tails off.
                Audio input(8, Signal(10 * chain.callFrames(), 1e-12f));
                // One full-scale sample on top of the tiny constant makes the impulse. Its channel
                // is looked up in the 7.1 mask, since slot numbers and channel indices differ.
                input[indexOf(slot, kMask7Point1)][0] = 1;
                const Audio response = chain.processAligned(input);
                const Audio direct = directSound(response);
                return cuesOf(c.room ? overHeadphones(direct[0], direct[1], rate)
                                     : overLoudspeakers(slice(response[0], 0, 1024),
                                                        slice(response[1], 0, 1024), rate));
            };
            const EarCues left = hear(c.pair.left), right = hear(c.pair.right);
            EXPECT_GE(left.itdMicroseconds, c.leastItd);
            EXPECT_LE(left.itdMicroseconds, c.mostItd);
            EXPECT_GE(left.ildDb, c.leastIld);
            EXPECT_NEAR(right.itdMicroseconds, -left.itdMicroseconds, 1);
            EXPECT_NEAR(right.ildDb, -left.ildDb, 0.01);
            trebleDb.push_back(left.trebleDb);
        }
        // Entries 1 and 2 are the room's side and back. A rear speaker has to sound duller than
        // one at the side, because the time differences of the two can be close.
        EXPECT_LT(trebleDb[2], trebleDb[1] - 3);
    }
}

TEST(Tavon, TheSpeakerPathLeavesTheFrontsAloneAndDullsTheBackCentre) {
    Chain chain = adapter(EFXNODE_TAVON1, kMask6Point1, kMaskStereo, {{kOnStereo, true}});
    Audio input = noiseAudio(2, 4800, 0.1);
    const Audio fronts = input;
    // The noise stays in the two fronts and the five added channels are silent, so an exact match
    // proves that the speaker path leaves the fronts untouched.
    input.resize(7, Signal(4800));
    EXPECT_EQ(chain.processAligned(input), fronts);

    const Audio behind = chain.impulseResponse(256, 6);
    EXPECT_EQ(behind[0], behind[1]);
    // At 0 Hz each speaker gets half the amplitude, so the two add up to the original. At 10 kHz
    // the gain must have dropped by about 6 dB more, which is the dulling.
    EXPECT_NEAR(responseDbAt(behind[0], 0, 48000), -6.02, 0.01);
    EXPECT_LT(responseDbAt(behind[0], 10000, 48000), -12);
}

TEST(Tavon, TheCrossStagesGiveLoudspeakersTheCuesOfHeadphonesAndDieAway) {
    for (auto [id, degrees] : {std::pair{EFXMOD_TAVON1_UPMIX, 15.0}, {EFXMOD_TAVON3_UPMIX, 30.0}}) {
        SCOPED_TRACE(id);
        const auto sideLeft = [](ModuleId module) {
            return adapter(module, kMask7Point1, kMaskStereo, kRoom).impulseResponse(48000, 6);
        };
        const Audio speakers = sideLeft(id), headphones = sideLeft(EFXNODE_TAVON1);
        const auto start = [](const Signal& x) { return slice(x, 0, 4096); };
        const EarCues heard =
            cuesOf(overLoudspeakers(start(speakers[0]), start(speakers[1]), 48000, degrees));
        // The headphone render of the same side speaker serves as the reference. The loudspeakers,
        // heard at the given angle, must come within 100 microseconds of its time difference.
        const EarCues meant = cuesOf(overHeadphones(start(headphones[0]), start(headphones[1]), 48000));
        EXPECT_NEAR(heard.itdMicroseconds, meant.itdMicroseconds, 100);
        EXPECT_GT(heard.ildDb, 8);
        // The last tenth of a second of a one-second response must be almost silent. A stage whose
        // output fed back without decaying would fail here.
        EXPECT_LT(toDb(peak(tail(speakers[0], 4800))), -80);
    }
}

TEST(Tavon, FollowsItsSettingsWhileRunning) {
    constexpr double _ = kNone;
    // Settings add up from step to step. Upmixing wins over duplication that is still on, and
    // brings its own balance. Enabling headphones then leaves a plain copy of the fronts, and
    // disabling them restores the upmix, now with the fronts halved by the balance of -50.
    const std::vector<std::pair<Settings, std::vector<double>>> steps{
        {{{kDuplicate, true}}, {0, _, 0, _}},
        {{{kDuplicateBalance, 50}}, {0, _, -6.02, _}},
        {{{kOnSpeakers, true}}, {0, _, -1.74, -8.92}},
        {{{PKEY_QV_SharedEnable, true}}, {0, _, _, _}},
        {{{PKEY_QV_SharedEnable, false}, {kSpeakerBalance, -50}}, {-6.02, _, -1.74, -8.92}},
        {{{kOnSpeakers, false}, {kDuplicate, false}}, {0, _, _, _}},
    };
    Chain chain = adapter(EFXNODE_TAVON1, kMaskStereo, kMaskQuad);
    for (const auto& step : steps) {
        SCOPED_TRACE(&step - steps.data());
        chain.set(step.first);
        expectGains(gainsDb(chain, speakerBit(kFrontLeft)), step.second);
    }
}

TEST(Tavon, ANewBalanceGlidesIn) {
    for (auto [on, balance] : {std::pair{kDuplicate, kDuplicateBalance}, {kOnSpeakers, kSpeakerBalance}}) {
        Chain chain = adapter(EFXNODE_TAVON1, kMaskStereo, kMask5Point1, {{on, true}});
        const Audio steady(2, Signal(2400, 1.0f));
        chain.process(steady);
        chain.set(balance, -100);
        const Audio output = chain.process(steady);
        // The front left and the centre both have to fade, since -100 leaves sound in the rears
        // alone.
        for (const Signal& x : {output[0], output[2]}) {
            EXPECT_EQ(x.back(), 0);
            // Compares neighbouring samples. With no step as large as 1/127 of the first value,
            // the way down to zero takes more than 127 samples, so the change cannot click.
            EXPECT_LT(maxDifference(slice(x, 0, 2399), slice(x, 1, 2399)), x.front() / 127);
        }
    }
}

TEST(Tavon, ReportsTheEffectThatIsOn) {
    Chain chain =
        adapter(EFXNODE_TAVON1, kMask5Point1, kMaskStereo, {{kOnStereo, true}, {kOnSpeakers, true}});
    EXPECT_EQ(chain.effects(), std::vector{kEffectVirtualSurround});
    chain.set(kRoom);
    EXPECT_EQ(chain.effects(), std::vector{kEffectVirtualHeadphones});
    // The headphone room is still switched on here, yet duplication is what gets reported once
    // upmixing is off.
    chain.set({{kOnSpeakers, false}, {kDuplicate, true}});
    EXPECT_EQ(chain.effects(), std::vector{kEffectSpeakerFill});

    // Settling uses up the changes made so far, so the change seen below can only come from the
    // next settings. Duplication stays set, but with the headphone switch off the list is empty.
    chain.settle();
    EXPECT_FALSE(chain.effectsChanged());
    chain.set({{kOnStereo, false}, {kOnHeadphones, false}});
    EXPECT_TRUE(chain.effectsChanged());
    EXPECT_TRUE(chain.effects().empty());
}

TEST(Tavon, NewSpeakersRestartItUnlessTheirMaskIsOverridden) {
    // A mask of 0 does not count as an override here, so the change of physical speakers gets
    // through. With quad as the override the module runs on undisturbed.
    for (const uint32_t overridingMask : {0u, kMaskQuad}) {
        Chain chain = adapter(EFXNODE_TAVON3, kMaskStereo, kMaskQuad,
                              {{kOnSpeakers, true}, {PKEY_QV_SurroundHeadphone, overridingMask}});
        const Audio input = noiseAudio(2, 4800, 0.1);
        chain.process(input);
        chain.set(kPhysicalSpeakersKey, kMaskStereo);
        // After a restart the 2048 frames of delay have to fill again, so frames 1500 to 1979 are
        // silent. A module that kept running would still be playing the 4800 frames of noise from
        // before.
        const bool refilling = peak(slice(chain.process(input)[0], 1500, 480)) < 1e-4;
        EXPECT_EQ(refilling, overridingMask == 0);
    }
}

TEST(Tavon, TakesOnlyNamedPerChannelLayoutsAtOneRate) {
    const auto module = makeCom<CTavonEfxMod>();
    EXPECT_EQ(module->SetUpmixMode(3), E_FAIL);
    EXPECT_EQ(module->SetFormats({48000}, {44100}), E_FAIL);
    EXPECT_EQ(module->SetFormats({.channelMask = 0}, {}), E_FAIL);
    EXPECT_EQ(module->SetFormats({}, {.interleaved = true}), E_FAIL);

    FormatList list;
    EXPECT_EQ(module->GetSupportedInputFormats({.isAc3 = true}, list), E_FAIL);
    EXPECT_TRUE(list.formats.empty());
    // A refusal can still come with a proposal: an interleaved format without a mask is answered
    // with a mono one at the same rate that names its speaker. The list has exactly that entry
    // because the AC-3 query above added none.
    EXPECT_EQ(module->GetSupportedOutputFormats({96000, 6, 0, true}, list), E_FAIL);
    ASSERT_EQ(list.formats.size(), 1u);
    EXPECT_TRUE(sameFormat(list.formats[0], {96000, 1, kMaskMono}));
}

TEST(StereoSurround, DuplicatesStereoWhileOnAndAlwaysFoldsDown) {
    constexpr double _ = kNone;
    // `on` is the module's own switch and `headphones` the shared one, which stops duplication and
    // folds the backs to the front even for a 5.1 output. Unlike the other module's duplication,
    // the rears come at -6.02 dB. The LFE is dropped in a stereo fold but kept in a mono one.
    const struct {
        uint32_t in, out;
        bool on, headphones;
        SpeakerSlot from;
        std::vector<double> db;
    } cases[] = {
        {0x3, 0x3F, true, false, kFrontLeft, {-0.41, _, -10.41, _, -6.02, _}},
        {0x3, 0x3F, false, false, kFrontLeft, {0, _, _, _, _, _}},
        {0x3, 0x3F, true, true, kFrontLeft, {0, _, _, _, _, _}},
        {0x3F, 0x3, true, false, kBackLeft, {0, _}},
        {0x3F, 0x3, true, false, kLowFrequency, {_, _}},
        {0x3F, 0x3F, true, true, kBackLeft, {0, _, _, _, _, _}},
        {0x3F, 0x60F, false, false, kBackLeft, {_, _, _, _, 0, _}},
        {0x3, 0x4, true, false, kFrontRight, {0}},  // a mono output is the sum of every input speaker
        {0x3F, 0x4, false, false, kLowFrequency, {0}},
    };
    // The factory ignores the id it is given, so the EFXNODE_TAVON1 passed to the chain below
    // merely fills the slot for this module.
    const ChainOptions options{.kind = ContainerKind::SFX, .createModule = [](ModuleId) {
                                   return ComPtr<IAPOEfxMod>(makeCom<CStereoSurroundEfxMod>());
                               }};
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        Chain chain({EFXNODE_TAVON1}, {layout(c.in, 48000), layout(c.out, 48000)},
                    {{PKEY_QV_StereoSurround_1.at<bool>(0), c.on}, {PKEY_QV_SharedEnable, c.headphones}},
                    options);
        expectGains(gainsDb(chain, speakerBit(c.from)), c.db);
        // The effect is listed whenever its switch is on, even in the rows where headphones or the
        // layout keep it from doing anything.
        EXPECT_EQ(chain.listsEffect(kEffectSpeakerFill), c.on);
    }
}

}  // namespace
}  // namespace qvapo::test
