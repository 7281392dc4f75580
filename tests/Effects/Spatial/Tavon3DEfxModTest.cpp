/*
 * Checks a surround module that folds, upmixes or virtualises a stream between speaker layouts.
 * The tests build a chain from an input and an output layout plus settings, feed it noise, tones
 * or impulses, and compare the result with a delayed mix of the input, with levels per channel, or
 * with the timing and level differences between two modelled ears. Changes fade in, so tests that
 * measure the effect's final state let the chain settle first. Several tests also run a live chain
 * against a freshly built one, or two modules side by side, and expect equal results.
 */
#include <gmock/gmock.h>

#include "Module/EffectTypes.h"
#include "Module/Keys/CommonKeys.h"
#include "Module/Keys/EqDynamicsKeys.h"
#include "Module/Keys/SpatialKeys.h"
#include "Support/Chain/Chain.h"
#include "Support/Ears.h"

namespace qvapo::test {
namespace {

constexpr uint32_t kRate = 48000;
// Delays in frames at 48 kHz: 96 is 2 ms and 1376 is about 28.7 ms. Tests shift the input by one
// of these before subtracting, so a delay that is off by one frame already fails them.
constexpr size_t kDelayOff = 96;
constexpr size_t kDelayOn = 1376;
constexpr double kSilentDb = -100;

/// The channels of a 7.1 stream; 5.1 has the first six.
enum Channel : size_t { FL, FR, FC, LFE, BL, BR, SL, SR };

const ChainOptions kStream{.kind = ContainerKind::SFX};

Chain surround(uint32_t from, uint32_t to, const Settings& settings, uint32_t rate = kRate) {
    return Chain({EFXNODE_ORIM_TAVON3D}, {layout(from, rate), layout(to, rate)}, settings, kStream);
}

Settings on(float level, uint32_t speakerMode = kSpeakerModeAsStream) {
    return {{PKEY_QV_Tavon3D_4, true}, {PKEY_QV_Tavon3D_6, level}, {QVPKEY_ORIM_Speaker_Mode, speakerMode}};
}

/// The level in dB of each output channel, against that of the first input, once the fade is over.
std::vector<double> levelsDb(Chain& chain, const Audio& input) {
    // Without this wait the fade would count towards the level. The second half of the output is
    // then compared with the whole first input, which therefore has to be steady and must not be
    // silent.
    chain.settle(1.6);
    std::vector<double> levels;
    for (const Signal& channel : chain.process(input))
        levels.push_back(rmsDb(tail(channel, channel.size() / 2)) - rmsDb(input[0]));
    return levels;
}

TEST(Surround3d, FoldsTheLayoutWhileOff) {
    const Audio in = noiseAudio(8, 4800, 0.1);
    const Audio toStereo =
        surround(kMask5Point1, kMaskStereo, {}).processAligned({in.begin(), in.begin() + 6});
    const Audio to5Point1 = surround(kMask7Point1, kMask5Point1, {}).processAligned(in);
    for (const size_t side : {0, 1}) {
        // The factor 0.7079458 is -3 dB, since 10^(-3/20) = 0.70795. The back channel is added at
        // full level, and the LFE noise in the input must not turn up at all.
        const Signal front = mixed(mixed(in[FL + side], in[FC], 0.7079458), in[BL + side]);
        EXPECT_LT(maxDifference(toStereo[side], delayed(front, kDelayOff)), 1e-6);
        EXPECT_LT(
            maxDifference(to5Point1[BL + side], delayed(mixed(in[BL + side], in[SL + side]), kDelayOff)),
            1e-6);
    }
    for (const size_t channel : {FL, FR, FC, LFE})
        EXPECT_LT(maxDifference(to5Point1[channel], delayed(in[channel], kDelayOff)), 1e-6);
}

TEST(Surround3d, ReturnsEveryChannelInStepAtLevelZero) {
    for (const uint32_t mask :
         {kMaskStereo, kMaskQuad, kMaskSurround, kMask5Point1, kMask6Point1, kMask7Point1}) {
        Chain chain = surround(mask, mask, on(0.0f));
        // The chain has to be past its fade, because the comparison below covers the output from
        // its first frame.
        chain.settle(1.1);
        const Audio in = noiseAudio(std::popcount(mask), 9600, 0.1);
        const Audio out = chain.processAligned(in);
        for (size_t c = 0; c < in.size(); ++c) {
            // With more than two surround speakers, these always share some of their ambience.
            if (in.size() > 6 && c >= BL)
                EXPECT_GT(correlation(out[c], delayed(in[c], kDelayOn)), 0.9) << mask << " " << c;
            else
                EXPECT_LT(maxDifference(out[c], delayed(in[c], kDelayOn)), 1e-4) << mask << " " << c;
        }
        // The latency counts units of 100 ns, 1e7 to the second, so a delay of 480 frames would
        // read 100000. The tolerance of 1 allows for rounding.
        EXPECT_NEAR(chain.latency(), 1e7 * chain.containerDelay() / kRate, 1);
    }
}

TEST(Surround3d, PlacesEachChannelOnItsOwnSide) {
    struct Path {
        uint32_t mode;
        float level;
        Channel channel;
        // Bounds in microseconds and dB for the left speaker of a pair; positive means earlier and
        // louder in the left ear. The two headphone ranges for FL, 302 to 462 at level 0.333 and
        // 464 to 624 at 1.0, do not overlap, so a higher level has to move the front outwards.
        double leastItd, mostItd, leastIld;
    };
    constexpr Path kPaths[] = {
        {kSpeakerModeHeadphones, 0.333f, FL, 302, 462, 5},  {kSpeakerModeHeadphones, 1.0f, FL, 464, 624, 5},
        {kSpeakerModeHeadphones, 0.333f, SL, 700, 1000, 8}, {kSpeakerModeHeadphones, 0.333f, BL, 420, 620, 7},
        {kSpeakerModeStereo, 1.0f, FL, 580, 1000, 7.5},     {kSpeakerModeStereo, 0.333f, SL, 580, 1000, 7.5},
        {kSpeakerModeStereo, 0.333f, BL, 440, 1000, 7.5},
    };
    for (const uint32_t rate : {44100u, 48000u}) {
        for (const Path& path : kPaths) {
            SCOPED_TRACE(testing::Message()
                         << rate << " Hz, mode " << path.mode << ", channel " << path.channel);
            Chain chain = surround(kMask7Point1, kMaskStereo, on(path.level, path.mode), rate);
            chain.settle(1.0);
            const auto cues = [&](size_t channel) {
                const Audio ears = directSound(chain.impulseResponse(2048, channel, 0.1f));
                // Headphones feed each ear directly, while loudspeakers reach both ears, so the
                // same two signals need a different model of the listener in each mode.
                return cuesOf(path.mode == kSpeakerModeHeadphones ? overHeadphones(ears[0], ears[1], rate)
                                                                  : overLoudspeakers(ears[0], ears[1], rate));
            };
            // The right partner follows its left channel in the enum, so FL + 1 is FR and SL + 1
            // is SR. Its cues have to mirror the left ones with the sign reversed.
            const EarCues left = cues(path.channel), right = cues(path.channel + 1);
            EXPECT_GE(left.itdMicroseconds, path.leastItd);
            EXPECT_LE(left.itdMicroseconds, path.mostItd);
            EXPECT_GE(left.ildDb, path.leastIld);
            EXPECT_NEAR(right.itdMicroseconds, -left.itdMicroseconds, 1);
            EXPECT_NEAR(right.ildDb, -left.ildDb, 0.1);
            // Time and level differences alone hardly tell front from back. Duller treble is what
            // marks a rear source, so BL must have at least 4 dB less of it than FL.
            if (path.mode == kSpeakerModeHeadphones && path.channel == BL) {
                EXPECT_LT(left.trebleDb, cues(FL).trebleDb - 4);
            }
        }
    }
}

TEST(Surround3d, SteersStereoByItsPhaseAndSendsAmbienceToTheRear) {
    const Signal tone = sine(1000, kRate, kRate / 2, 0.1);
    const auto upmix = [](uint32_t to, const Audio& input) {
        Chain chain = surround(kMaskStereo, to, {{PKEY_QV_Tavon3D_4, true}});
        return levelsDb(chain, input);
    };

    const std::vector same = upmix(kMask5Point1, {tone, tone});
    EXPECT_GT(same[FC], same[FL] + 15);
    EXPECT_GT(same[FC], same[BL] + 15);

    const std::vector leftOnly = upmix(kMask5Point1, {tone, Signal(tone.size())});
    EXPECT_NEAR(leftOnly[FL], 0, 0.5);
    // A sound in one channel must not leak across: -60 dB is a thousandth of the amplitude. BL is
    // left out of the check.
    EXPECT_LT(std::max({leftOnly[FR], leftOnly[FC], leftOnly[BR]}), -60);

    // Anti-phase sound goes to the rearmost speakers, whichever they are.
    for (const auto& [mask, rearmost] :
         {std::pair{kMask5Point1, BL}, {kMask7Point1, BL}, {kMask6Point1, SL}}) {
        // In the 6.1 layout index 6, called SL here, is the back centre, which is why that row
        // names it as the rearmost speaker.
        const std::vector opposed = upmix(mask, {tone, scaled(tone, -1)});
        EXPECT_GT(opposed[rearmost], opposed[FL] + 10) << std::hex << mask;
        // BR is accepted as the loudest as well, because the two speakers of a rear pair are so
        // alike that either may come out slightly ahead.
        EXPECT_EQ(*std::ranges::max_element(opposed), std::max(opposed[rearmost], opposed[BR]));
    }

    // The two noise channels differ, so there is no common direction to steer to. The sound has to
    // spread over backs and sides, balanced to within 1 dB from left to right.
    const std::vector diffuse = upmix(kMask7Point1, noiseAudio(2, kRate / 2, 0.1));
    for (const size_t left : {BL, SL}) {
        EXPECT_GT(diffuse[left], -12);
        EXPECT_NEAR(diffuse[left], diffuse[left + 1], 1);
    }
    EXPECT_LT(diffuse[LFE], kSilentDb);
}

TEST(Surround3d, TreatsMonoAsTwoEqualChannels) {
    const Signal in = noise(9600, 0.1);
    // Covers the module while off, virtualising as the stream asks, and in headphone mode. The
    // outputs must match exactly, so a mono input may not take a path with other rounding.
    for (const Settings& settings : {Settings{}, on(0.7f), on(0.7f, kSpeakerModeHeadphones)}) {
        EXPECT_EQ(surround(kMaskMono, kMaskStereo, settings).process({in}),
                  surround(kMaskStereo, kMaskStereo, settings).process({in, in}));
    }
}

TEST(Surround3d, PassesThroughWhatItCannotProcess) {
    const Audio in = noiseAudio(2, 4096, 0.1);
    Settings baseRateOnly = on(1.0f);
    // At 96 kHz the module depends on the split into bands, so with that switched off it has to
    // step aside although its own switch is on.
    baseRateOnly.push_back({QVPKEY_High_Band_Process_Enabled, false});
    for (const uint32_t rate : {32000u, 64000u, 128000u})
        EXPECT_EQ(surround(kMaskStereo, kMaskStereo, on(1.0f), rate).processAligned(in), in) << rate;
    EXPECT_EQ(surround(kMaskStereo, kMaskStereo, baseRateOnly, 96000).processAligned(in), in);
    // A mono output gets a copy of the first channel and not a sum of both.
    EXPECT_EQ(surround(kMaskStereo, kMaskMono, on(1.0f)).processAligned(in), Audio{in[0]});

    // Output channels without an input counterpart must be silent, not left with old buffer
    // contents.
    const Signal none(in[0].size());
    EXPECT_EQ(surround(kMaskStereo, kMaskQuad, on(1.0f), 32000).processAligned(in),
              (Audio{in[0], in[1], none, none}));
}

TEST(Surround3d, KeepsTheUpperBandsInStepAndFoldsThemToTheFront) {
    for (const uint32_t rate : {96000u, 192000u}) {
        Chain chain({EFXNODE_ORIM_BANDSPLIT, EFXNODE_ORIM_TAVON3D, EFXNODE_ORIM_BANDCOMBINE},
                    layout(kMask5Point1, rate), on(0.0f));
        EXPECT_NEAR(chain.gainDbAt(1000, BL, BL), 0, 0.2) << rate;
        // 36 kHz lies above what the 48 kHz low band can hold, so this tone travels in an upper
        // band and goes from the back to the front on its side. The 1 kHz tone above stays in the
        // back.
        EXPECT_NEAR(chain.gainDbAt(36000, BR, FR), 0, 0.2) << rate;

        // The low band is in the centre and the high one in the fronts; the band filters add a little delay.
        const Audio response = chain.impulseResponse(8192, FC);
        // The delay is a fixed time, so it grows with the rate: 1376 becomes 2752 frames at 96 kHz
        // and 5504 at 192 kHz, which still fits the 8192 recorded. Both bands have to start within
        // 100 frames of it.
        const size_t delay = kDelayOn * rate / kRate;
        for (const size_t channel : {FC, FL}) {
            EXPECT_LT(peak(slice(response[channel], 0, delay)), 1e-4);
            EXPECT_GT(peak(slice(response[channel], delay, 100)), 0.03);
        }
    }
}

TEST(Surround3d, CarriesTheUpperBandOfAMonoStream) {
    // The equaliser works in this module's buffer. At 128 kHz the stream is split, but only passed through.
    for (const uint32_t rate : {96000u, 128000u}) {
        Chain chain(
            {EFXNODE_ORIM_BANDSPLIT, EFXNODE_ORIM_GRAPHICEQ, EFXNODE_ORIM_TAVON3D, EFXNODE_ORIM_BANDCOMBINE},
            {mono(rate), stereo(rate)},
            {{QVPKEY_ORIM_GraphicEQ_Enable, true}, {QVPKEY_ORIM_GraphicEQ_PreampGain, -6.0f}}, kStream);
        for (const size_t channel : {FL, FR}) {
            // 0.375 * rate is the middle of the upper half of the spectrum: 36 kHz at 96 kHz and
            // 48 kHz at 128 kHz. The equaliser's -6 dB must show there as well as at 1 kHz, in
            // both outputs.
            for (const double hz : {1000.0, 0.375 * rate})
                EXPECT_NEAR(chain.gainDbAt(hz, 0, channel), -6, 0.2) << hz << " Hz at " << rate;
        }
    }
}

TEST(Surround3d, PlaysABackCentreThroughTwoSpeakers) {
    constexpr size_t kBackCentreChannel = 6;
    constexpr size_t kEchoDelay = 113;
    // Even with the effect off, the back centre arrives after kDelayOn and not after the 96 frames
    // of the 5.1 fold. It reaches both speakers at -3 dB.
    const Audio folded = surround(kMask6Point1, kMaskStereo, {}).impulseResponse(2048, kBackCentreChannel);
    for (const Signal& channel : folded)
        EXPECT_LT(maxDifference(channel, impulse(2048, kDelayOn, 0.7079458f)), 1e-5);

    // Virtualised, the speakers differ only from the echo on, which is in anti-phase.
    Chain chain = surround(kMask6Point1, kMaskStereo, on(1.0f));
    chain.settle(1.0);
    const Audio out = chain.impulseResponse(2048, kBackCentreChannel);
    const Signal difference = mixed(out[FL], out[FR], -1);
    EXPECT_GT(out[FL][kDelayOn], 0.05);
    // The two outputs are identical up to frame 1376 + 113 = 1489, and that frame is the first
    // where they may differ.
    EXPECT_LT(peak(slice(difference, 0, kDelayOn + kEchoDelay)), 1e-5);
    EXPECT_GT(difference[kDelayOn + kEchoDelay], 0.2);
}

TEST(Surround3d, RendersForThePhysicalSpeakersOnlyIfTheStreamHasThem) {
    // A quad set has no centre, so the stream's centre is folded into the fronts at -3 dB and its
    // own channel falls silent. That works because the 5.1 stream has the quad speakers among its
    // own.
    const Settings quad{{kPhysicalSpeakersKey, kMaskQuad}};
    Chain noCentre = surround(kMask5Point1, kMask5Point1, quad);
    EXPECT_NEAR(noCentre.gainDbAt(1000, FC, FL), -3, 0.05);
    EXPECT_LT(noCentre.gainDbAt(1000, FC, FC), kSilentDb);

    Chain overridden = surround(kMask5Point1, kMask5Point1, {quad[0], {PKEY_QV_SurroundHeadphone, 0u}});
    EXPECT_NEAR(overridden.gainDbAt(1000, FC, FC), 0, 0.05);

    // The side channels are renamed to rears before the module and back after it. The physical
    // mask names sides, so it has to follow the renaming, or channel 4 would be folded away.
    Chain remapped({EFXMOD_5D1_SIDE_TO_REAR, EFXNODE_ORIM_TAVON3D, EFXMOD_5D1_REAR_TO_SIDE},
                   layout(kMask5Point1Side, kRate), {{kPhysicalSpeakersKey, kMask5Point1Side}});
    EXPECT_NEAR(remapped.gainDbAt(1000, 4, 4), 0, 0.05);

    // The mask names side speakers, which this stream lacks, so it is ignored and the backs stay
    // where they are.
    Chain unlike = surround(kMask5Point1, kMask5Point1, {{kPhysicalSpeakersKey, kMask5Point1Side}});
    EXPECT_NEAR(unlike.gainDbAt(1000, BL, BL), 0, 0.05);

    Chain narrow = surround(kMask5Point1, kMaskStereo, {{kPhysicalSpeakersKey, kMask7Point1}});
    EXPECT_NEAR(narrow.gainDbAt(1000, BL, FL), 0, 0.05);
}

TEST(Surround3d, FollowsTheSpeakerModeAndTheSwitchWhileRunning) {
    const auto response = [](Chain& chain) {
        chain.settle(1.6);
        return interleave(chain.impulseResponse(4096, BL, 0.1f));
    };
    // This one chain goes to headphones and back again. After each change it has to match a chain
    // built in that mode, which shows that nothing of the previous mode lingers.
    Chain live = surround(kMask5Point1, kMaskStereo, on(0.333f));
    for (const uint32_t mode : {kSpeakerModeHeadphones, kSpeakerModeAsStream}) {
        live.set(QVPKEY_ORIM_Speaker_Mode, mode);
        Chain fresh = surround(kMask5Point1, kMaskStereo, on(0.333f, mode));
        EXPECT_LT(maxDifference(response(live), response(fresh)), 1e-3) << mode;
        EXPECT_THAT(live.effects(),
                    testing::ElementsAre(mode == kSpeakerModeHeadphones ? kEffectVirtualHeadphones
                                                                        : kEffectVirtualSurround));
    }

    live.set(PKEY_QV_Tavon3D_4, false);
    EXPECT_THAT(live.effects(), testing::IsEmpty());
    // Switched off, the chain is back to the plain fold: BL at full level in FL, after 96 frames
    // again. The 256 frames recorded would not reach a delay of 1376.
    EXPECT_LT(maxDifference(live.impulseResponse(256, BL)[FL], impulse(256, kDelayOff)), 1e-6);
}

TEST(Surround3d, LevelsWithTheGameSetOnlyInTheGameModule) {
    // The quiet variant changes the gain of even a steady tone.
    const Settings game{{PKEY_QV_Spatial.at<bool>(0), true},
                        {PKEY_QV_Spatial.at<bool>(1), true},
                        {PKEY_QV_Spatial.at<float>(3), 2.0f}};
    Chain usual({EFXNODE_ORIM_TAVON3D}, stereo(kRate),
                {{PKEY_QV_Tavon3D_7, true}, {PKEY_QV_Tavon3D_1, 2.0f}});
    Chain gaming({EFXNODE_ORIM_OSTRA_TAVON3D}, stereo(kRate), game);
    Chain ignoring({EFXNODE_ORIM_TAVON3D}, stereo(kRate), game);

    const double levelledDb = usual.gainDbAt(1000);
    // Guards the next comparison, which would also hold if neither module did anything.
    EXPECT_GT(std::abs(levelledDb), 1);
    EXPECT_NEAR(gaming.gainDbAt(1000), levelledDb, 1e-3);
    EXPECT_NEAR(ignoring.gainDbAt(1000), 0, 1e-3);
    EXPECT_THAT(gaming.effects(), testing::ElementsAre(kEffectDynamicRangeCompression));
    EXPECT_THAT(ignoring.effects(), testing::IsEmpty());
}

TEST(Surround3d, CentreEmphasisRaisesWhatStereoHoldsInTheMiddle) {
    // The two sounds have different frequencies, so their gains can be told apart in the one
    // output channel that holds both.
    const Signal middle = sine(1000, kRate, 3 * kRate, 0.02), left = sine(3000, kRate, 3 * kRate, 0.05);
    Chain chain({EFXNODE_ORIM_TAVON3D}, stereo(kRate),
                {{PKEY_QV_Tavon3D_8, true}, {PKEY_QV_Tavon3D_10, 1.0f}});
    const Signal out = tail(chain.process({mixed(middle, left), middle})[FL], kRate / 2);
    // Subtracting the level put in, about -34 dB for 0.02 and -26 dB for 0.05, turns the measured
    // level into a gain. The measurement uses the last half second of three, so the module has had
    // time to adapt.
    const double middleGainDb = toneDb(out, 1000, kRate) - toDb(0.02);
    const double leftGainDb = toneDb(out, 3000, kRate) - toDb(0.05);
    EXPECT_GT(middleGainDb, leftGainDb + 3);
    EXPECT_THAT(chain.effects(), testing::ElementsAre(kEffectLoudnessEqualizer));
}

}  // namespace
}  // namespace qvapo::test
