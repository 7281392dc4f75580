/*
 * Runs the reverb as a module in a chain and judges it by what comes out. Most measurements use an
 * impulse response with the dry impulse taken away, from which helpers read the onset, the energy
 * and the decay time; others feed a tone or noise and look at a channel without dry sound, or ask
 * which channels changed at all. The tests go from the fine structure of single taps to decay,
 * levels and panning, then to speaker layouts, switching while running, bad values and band
 * sections.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "Module/EffectTypes.h"
#include "Module/Keys/CommonKeys.h"
#include "Module/Keys/VoiceEffectsKeys.h"
#include "Support/Chain/Chain.h"

namespace qvapo::test {
namespace {

using Vector = std::vector<float>;

constexpr auto kGameSetKey = PKEY_QV_Spatial.at<bool>(0);
// Levels count hundredths of a decibel, so this is 100 dB down. At this reverb level the output is
// expected to equal the input bit for bit.
constexpr int32_t kSilent = -10000;

Chain reverb(Settings settings = {}, Format format = stereo(48000)) {
    settings.push_back({kReverbEnableKey, true});
    return Chain({EFXNODE_REVERB}, format, settings);
}

/// What the reverb adds to an impulse in the first channel.
Audio wetOf(Chain& chain, double seconds) {
    // The dry impulse has height 1 and sits in the first sample of the first channel, so
    // subtracting 1 there leaves the wet part alone.
    Audio response = chain.impulseResponse(static_cast<size_t>(seconds * chain.formats().input.sampleRate));
    response[0][0] -= 1;
    return response;
}

Audio wetOf(const Settings& settings, double seconds, Format format = stereo(48000)) {
    Chain chain = reverb(settings, format);
    return wetOf(chain, seconds);
}

// Adding the length back turns the mean square into a sum. Twice the length in silence lowers the
// RMS by 3 dB and adds 3 dB here, so the result doesn't depend on how long the response was
// recorded.
double energyDb(Samples x) { return rmsDb(x) + 10 * std::log10(x.size()); }

// Returns the size of x if no sample passes the threshold.
size_t onsetOf(Samples x, float threshold = 1e-5f) {
    return std::ranges::find_if(x, [=](float sample) { return std::abs(sample) > threshold; }) - x.begin();
}

/// From the backward integral of the energy, between -5 and -35 dB.
double decaySeconds(Samples x, double rate) {
    // left[i] is the energy from sample i to the end. It never rises with i, which is what the
    // binary search with std::greater needs, and the extra last entry stays 0.
    std::vector<double> left(x.size() + 1);
    for (size_t i = x.size(); i-- > 0;)
        left[i] = left[i + 1] + double{x[i]} * x[i];
    const auto reaches = [&](double db) {
        return std::ranges::lower_bound(left, left[0] * std::pow(10, db / 10), std::greater()) - left.begin();
    };
    // The span from -5 to -35 dB covers 30 dB, so twice its length is the time for 60 dB. If it
    // takes 24000 samples at 48 kHz, the result is 1 s.
    return 2.0 * (reaches(-35) - reaches(-5)) / rate;
}

/// About a third of an octave of x, through two resonators.
Signal bandOf(Signal x, double hz, double rate) {
    // The pole radius makes one pass a third of the centre frequency wide, and two passes narrow
    // that to about a fifth. The ringing dies with a time constant of 6 / w samples, 16 ms at 60
    // Hz, well below the decays measured through it.
    const double w = 2 * M_PI * hz / rate, r = std::exp(-w / 6);
    for (int pass = 0; pass < 2; ++pass) {
        double s1 = 0, s2 = 0;
        for (float& sample : x) {
            const double s0 = sample + 2 * r * std::cos(w) * s1 - r * r * s2;
            sample = static_cast<float>(s0 - s2);
            s2 = std::exchange(s1, s0);
        }
    }
    return x;
}

/// The channels that get any reverb, as bits in the order of the stream.
uint32_t wetChannels(Chain& chain) {
    const Audio input = noiseAudio(chain.formats().input.channels, 2400);
    // Settings changed just before need a few calls to take effect, so the chain runs on before
    // the comparison. The comparison is exact: a single differing sample marks the channel.
    chain.settle(0.02);
    const Audio output = chain.processAligned(input);
    uint32_t channels = 0;
    for (size_t c = 0; c < input.size(); ++c)
        channels |= uint32_t{output[c] != input[c]} << c;
    return channels;
}

TEST(Reverb, StartsAfterTheReflectionsDelayAndIsUncorrelated) {
    // The delay is 7 ms, truncated to samples and rounded up to a multiple of 8: at 44.1 kHz 308.7
    // becomes 308 and then 312. At 192 kHz the expected count stays at the 672 samples of 96 kHz,
    // which is half the time.
    for (const auto& [rate, onset] : {std::pair{44100u, 312u}, {48000, 336}, {96000, 672}, {192000, 672}})
        EXPECT_EQ(onsetOf(wetOf({}, 0.02, stereo(rate))[0]), onset) << rate;

    const Audio wet = wetOf({}, 3);
    EXPECT_NEAR(energyDb(wet[0]), -17.9, 1);
    EXPECT_NEAR(energyDb(wet[1]), -17.9, 1);
    EXPECT_LT(std::abs(correlation(wet[0], wet[1])), 0.2);
}

TEST(Reverb, TheLateReverbFollowsTheReflectionsByItsOwnDelay) {
    const Settings late{{kReverbReflectionsLevelKey, kSilent},
                        {kReverbReflectionsDelayKey, 0.3f},
                        {kReverbLateDelayKey, 0.1f}};
    // The two delays add up: 0.3 s + 0.1 s is 19200 samples. The tolerance covers a rounding up by
    // at most 7 and the one sample that the vibrato adds.
    EXPECT_NEAR(onsetOf(wetOf(late, 0.5)[0]), 0.4 * 48000, 9);
}

/// The wet sound of an impulse on four speakers, through a flat input stage, with one of the two parts muted.
Audio quadWetWithout(Key<int32_t> muted) {
    // With the high and low room levels at 0 the input filter doesn't smear the impulse, so single
    // taps stand alone and can be compared sample by sample.
    return wetOf({{kReverbRoomHighLevelKey, 0},
                  {kReverbRoomLowLevelKey, 0},
                  {kPhysicalSpeakersKey, kMaskQuad},
                  {muted, kSilent}},
                 0.05, layout(kMaskQuad, 48000));
}

/// Whether x is silent from `from` up to `to`, against a level of `level`.
bool silentBetween(Samples x, size_t from, size_t to, float level) {
    // The range excludes `to`, and `from` must not lie beyond it because the subtraction is
    // unsigned. The limit is 120 dB below the level, whose sign doesn't matter.
    return peak(x.subspan(from, to - from)) < 1e-6f * std::abs(level);
}

TEST(Reverb, EachReflectionIsACombWithADelayAndASignOfItsOwn) {
    // At the defaults the reflections are stretched by 1 + 11 ms / 50 ms = 1.22. Comb i repeats its first
    // tap, 7 ms (336 samples) after the sound, every 3.651, 3.515, 3.795 or 3.946 ms x 1.22, which is 213.8,
    // 205.8, 222.2 or 231.1 samples at 48 kHz, truncated and rounded up to a multiple of 8; its second tap
    // comes 616, 400, 1024 or 1408 samples after the first, later than the repeat.
    constexpr size_t kFirstTap = 336;
    const Audio wet = quadWetWithout(kReverbLateLevelKey);
    for (const auto& [channel, delay, feedback] :
         {std::tuple{0u, 216u, -0.4}, {1, 208, +0.4}, {2, 224, -0.4}, {3, 232, -0.4}}) {
        // On four speakers each comb is heard on a channel of its own, so the channel number is
        // also the number of the comb.
        const Samples comb = wet[channel];
        const float first = comb[kFirstTap];
        EXPECT_TRUE(silentBetween(comb, 0, kFirstTap, first)) << channel;
        EXPECT_TRUE(silentBetween(comb, kFirstTap + 1, kFirstTap + delay, first)) << channel;
        // The second tap comes later than this in each comb, for instance after 400 samples
        // against 208 in comb 1, so the ratio here is the feedback alone, sign included.
        EXPECT_NEAR(comb[kFirstTap + delay] / first, feedback, 1e-4) << channel;
    }
}

TEST(Reverb, TheLateReverbOpensWithTwoTapsOfTheDelayLineOnEachLineOfTheTank) {
    // Line k takes its taps from the late delay line (fed by the reflections' first taps, one sample late
    // through the unmodulated vibrato) 11 ms plus (0, 2.449), (0.839, 2.299), (4.864, 9.637) or
    // (5.624, 9.170) ms back: 528 and 648, 568 and 640, 768 and 992, 800 and 968 samples at 48 kHz, truncated
    // and rounded up to a multiple of 8. With full diffusion and size the first tap's sign is +, -, +, - and
    // the second's -, +, +, -. The diffuser passes the first sample alone, for 337 samples.
    constexpr size_t kLine = 336 + 1;
    const Audio wet = quadWetWithout(kReverbReflectionsLevelKey);
    const float level = wet[0][kLine + 528];
    for (const auto& [channel, first, second, firstSign, secondSign] :
         {std::tuple{0u, 528u, 648u, +1.0f, -1.0f},
          {1, 568, 640, -1, +1},
          {2, 768, 992, +1, +1},
          {3, 800, 968, -1, -1}}) {
        const Samples line = wet[channel];
        EXPECT_TRUE(silentBetween(line, 0, kLine + first, level)) << channel;
        EXPECT_NEAR(line[kLine + first], firstSign * level, 1e-6) << channel;
        // The widest gap between two taps of a line is 992 - 768 = 224 samples, shorter than the
        // 337 for which the diffuser passes its first sample alone. The gap must therefore be
        // silent.
        EXPECT_TRUE(silentBetween(line, kLine + first + 1, kLine + second, level)) << channel;
        EXPECT_NEAR(line[kLine + second], secondSign * level, 1e-6) << channel;
    }
}

TEST(Reverb, DecaysInTheTimeAskedFor) {
    struct Case {
        uint32_t rate;
        float seconds, diffusion;
        uint32_t environment;
        double expected;
    };
    for (const Case& c : {Case{44100, 2, 1, 0, 2},
                          {48000, 2, 1, 0, 2},
                          {96000, 2, 1, 0, 2},
                          {48000, 0.8f, 1, 0, 0.8},
                          {48000, 2, 0.3f, 0, 2},
                          {48000, 2, 1, 23, 1.5}}) {
        // Treble and bass get the ratio of the expected to the requested time: 1 in the cases with
        // environment 0, and 1.5 / 2 = 0.75 with environment 23, where 1.5 s is expected although
        // 2 s is asked for.
        const float ratio = c.expected / c.seconds;
        const Audio wet = wetOf({{kReverbDecayKey, c.seconds},
                                 {kReverbHighDecayRatioKey, ratio},
                                 {kReverbLowDecayRatioKey, ratio},
                                 {kReverbDiffusionKey, c.diffusion},
                                 {kReverbSizeKey, c.diffusion < 1 ? 1.5f : 3.0f},
                                 {kReverbEnvironmentKey, c.environment}},
                                1.25 * c.seconds, stereo(c.rate));
        EXPECT_NEAR(decaySeconds(wet[0], c.rate), c.expected, 0.12 * c.expected)
            << c.rate << ' ' << c.diffusion;
    }
}

TEST(Reverb, TrebleAndBassHaveDecayTimesOfTheirOwn) {
    const auto decayAt = [](double hz, Settings settings) {
        // The common values go in front, so that a caller's value for the same key comes later and
        // is the one that counts.
        settings.insert(
            settings.begin(),
            {{kReverbDecayKey, 2.0f}, {kReverbHighDecayRatioKey, 1.0f}, {kReverbLowDecayRatioKey, 1.0f}});
        return decaySeconds(bandOf(wetOf(settings, 3)[0], hz, 48000), 48000);
    };
    EXPECT_NEAR(decayAt(10000, {{kReverbHighDecayRatioKey, 0.5f}}), 1.05, 0.15);
    EXPECT_NEAR(decayAt(125, {{kReverbHighDecayRatioKey, 0.5f}}), 2.1, 0.3);
    EXPECT_NEAR(decayAt(60, {{kReverbLowDecayRatioKey, 0.5f}}), 1.1, 0.2);

    // The air shortens the treble only if it absorbs, and only with its flag.
    EXPECT_NEAR(decayAt(10000, {{kReverbAbsorptionKey, -17.5f}}), 1.05, 0.15);
    EXPECT_NEAR(decayAt(10000, {{kReverbAbsorptionKey, 17.5f}}), 2.05, 0.2);
    EXPECT_NEAR(decayAt(10000, {{kReverbAbsorptionKey, -17.5f}, {kReverbFlagsKey, 0u}}), 2.05, 0.2);
}

TEST(Reverb, LevelsAreInMillibels) {
    for (const auto& [key, hz] : {std::pair{kReverbLevelKey, 1000},
                                  {kReverbRoomLevelKey, 1000},
                                  {kReverbRoomHighLevelKey, 5000},
                                  {kReverbRoomLowLevelKey, 250}}) {
        const Signal input = sine(hz, 48000, 24000);
        const auto wetDb = [&](const Settings& level) {
            Settings settings = level;
            settings.push_back({kReverbDecayKey, 0.2f});
            // The tone goes into the first channel only, so the second one carries nothing but
            // reverb. Its last 0.2 s are measured, 0.3 s after the start, when a reverb of 0.2 s
            // has settled.
            return toneDb(tail(reverb(settings).process({input, Signal(input.size())})[1], 9600), hz, 48000);
        };
        EXPECT_NEAR(wetDb({{key, -600}}) - wetDb({{key, 0}}), -6, 0.05) << hz << " Hz";
    }
    Chain silent = reverb({{kReverbLevelKey, kSilent}});
    EXPECT_EQ(wetChannels(silent), 0u);
}

TEST(Reverb, PansTheReflectionsAndTheLateReverbSeparately) {
    const auto loudest = [](Key<int32_t> muted) {
        // The vectors run right, up and front: (5, 0, 5) points to the front right, channel 1, and
        // (-0.6, 0, -0.6) to the rear left, channel 2. The first is far longer than 1 and must
        // still land on its corner.
        const Audio wet = wetOf({{kReverbReflectionsPanKey, Vector{5, 0, 5}},
                                 {kReverbLatePanKey, Vector{-0.6f, 0, -0.6f}},
                                 {kPhysicalSpeakersKey, kMaskQuad},
                                 {muted, kSilent}},
                                0.3, layout(kMaskQuad, 48000));
        std::vector<std::pair<double, size_t>> levels;
        for (size_t c = 0; c < wet.size(); ++c)
            levels.emplace_back(rmsDb(wet[c]), c);
        std::ranges::sort(levels);
        EXPECT_GT(levels[3].first - levels[2].first, 20);
        return levels[3].second;
    };
    EXPECT_EQ(loudest(kReverbLateLevelKey), 1u);
    EXPECT_EQ(loudest(kReverbReflectionsLevelKey), 2u);
}

TEST(Reverb, TheEchoRepeatsTheLateReverbAndTheVibratoDetunesIt) {
    const Signal plain = wetOf({}, 0.3)[1];
    Settings echo{{kReverbEchoTimeKey, 0.1f}, {kReverbEchoDepthKey, 1.0f}};
    // Subtracting the plain response leaves what the echo adds. It is read from the second
    // channel, which has no dry impulse.
    const Signal repeat = mixed(wetOf(echo, 0.3)[1], plain, -1);
    const Signal late = wetOf({{kReverbReflectionsLevelKey, kSilent}}, 0.3)[1];
    // A decay of 60 dB in 1.49 s costs 4.03 dB over the 0.1 s of one echo, a factor of 0.63.
    const double loss = fromDb(-60 * 0.1 / 1.49);
    // The window ends at 0.2 s, before a second repeat can be heard, so a single delayed copy of
    // the late reverb must explain it.
    EXPECT_LT(maxDifference(slice(repeat, 0, 9600), scaled(delayed(slice(late, 0, 9600), 4800), loss)), 1e-5);
    // In this environment the echo settings must have no effect at all, hence the exact comparison
    // with the plain sound.
    echo.push_back({kReverbEnvironmentKey, 24u});
    EXPECT_EQ(wetOf(echo, 0.3)[1], plain);

    const auto sidebandDb = [](float depth) {
        const Signal wet = tail(reverb({{kReverbModulationDepthKey, depth}, {kReverbDecayKey, 0.2f}})
                                    .process({sine(1000, 48000, 72000), Signal(72000)})[1],
                                48000);
        // A vibrato of 4 Hz puts a sideband at 1004 Hz. The last whole second is measured, in
        // which 1000 and 1004 Hz both complete whole cycles and can be told apart.
        return toneDb(wet, 1004, 48000) - rmsDb(wet);
    };
    EXPECT_LT(sidebandDb(0), -60);
    EXPECT_GT(sidebandDb(0.05f), -20);
}

TEST(Reverb, ReachesTheSpeakersThatStreamAndEndpointShare) {
    struct Case {
        Format format;
        Settings settings;
        // Bit c stands for channel c of the stream. In 5.1 the value 0x37 is all but channel 3,
        // the LFE; 0x33 leaves out the centre too, and 0x3 is the front pair.
        uint32_t wet;
    };
    const Format surround = layout(kMask5Point1, 48000);
    for (const Case& c : {
             Case{surround, {{kPhysicalSpeakersKey, kMaskStereo}}, 0x3},
             {surround, {{kPhysicalSpeakersKey, kMask5Point1}}, 0x37},
             {surround, {{kPhysicalSpeakersKey, kMask5Point1Side}}, 0x37},
             {layout(kMask6Point1, 48000), {{kPhysicalSpeakersKey, kMask6Point1Side}}, 0x77},
             {surround, {{PKEY_QV_SurroundHeadphone, kMask5Point1Side}}, 0x37},
             {surround, {{kPhysicalSpeakersKey, kMask5Point1}, {PKEY_QV_SharedEnable, true}}, 0x3},
             {surround, {{kPhysicalSpeakersKey, kMask5Point1}, {PKEY_QV_SurroundHeadphone, kMaskQuad}}, 0x33},
             {unmasked(2, 48000), {}, 0x3},
             {stereo(32000), {}, 0},
         }) {
        Chain chain = reverb(c.settings, c.format);
        EXPECT_EQ(wetChannels(chain), c.wet)
            << c.format.channelMask << " with " << c.settings.size() << " settings";
    }
}

TEST(Reverb, SpeakersBetweenTheCornersGetTheirNeighboursAtEqualPower) {
    const auto wetFor = [](uint32_t mask) {
        return wetOf({{kPhysicalSpeakersKey, mask}}, 0.1, layout(mask, 48000));
    };
    // The two corners are uncorrelated, so their sum gains 3 dB of power, and the factor of 1/√2
    // takes it away again.
    const auto sum = [](Samples a, Samples b) { return scaled(mixed(a, b), M_SQRT1_2); };
    const Audio quad = wetFor(kMaskQuad), pair = wetFor(kMaskStereo), seven = wetFor(kMask6Point1Side);
    const Signal left = sum(quad[0], quad[2]), right = sum(quad[1], quad[3]);
    // In stream order: front left and right, centre, a silent LFE, rear centre, and the two sides.
    const Audio expected{quad[0], quad[1], sum(quad[0], quad[1]), Signal(left.size()), sum(quad[2], quad[3]),
                         left,    right};
    EXPECT_LT(maxDifference(interleave(seven), interleave(expected)), 1e-6);
    EXPECT_LT(maxDifference(interleave(pair), interleave({left, right})), 1e-6);
    EXPECT_LT(maxDifference(wetFor(kMaskMono)[0], sum(left, right)), 1e-6);
}

TEST(Reverb, FollowsTheSpeakersWhileRunningAndAcrossALock) {
    Chain chain = reverb();
    chain.unlock();
    // A key set while the chain is unlocked must count at the next lock; the later ones are set
    // while it runs and need no new lock.
    chain.set(kPhysicalSpeakersKey, kMask5Point1);
    ASSERT_EQ(chain.lock(layout(kMask5Point1, 48000)), S_OK);
    EXPECT_EQ(wetChannels(chain), 0x37u);
    chain.set(kPhysicalSpeakersKey, kMaskQuad);
    EXPECT_EQ(wetChannels(chain), 0x33u);
    chain.set(PKEY_QV_SharedEnable, true);
    EXPECT_EQ(wetChannels(chain), 0x3u);
}

TEST(Reverb, TheGameSetsSwitchDecidesUntilItsOwnReallyChanges) {
    Chain chain = reverb();
    EXPECT_TRUE(chain.listsEffect(kEffectEnvironmental));
    int step = 0;
    // The steps build on each other. With the game set on, its own switch decides, and writing
    // `true` again to the plain switch changes nothing. Turning the plain switch off is a real
    // change and wins, until the game's switch changes in turn. When the game set goes off, the
    // plain switch, by then off, decides again.
    for (const auto& [change, on] : std::vector<std::pair<Settings, bool>>{
             {{{kGameSetKey, true}}, false},
             {{{kReverbDecayKey, 3.0f}, {kReverbEnableKey, true}}, false},
             {{{kReverbGameEnableKey, true}}, true},
             {{{kReverbEnableKey, false}}, false},
             {{{kReverbGameEnableKey, false}}, false},
             {{{kReverbGameEnableKey, true}}, true},
             {{{kGameSetKey, false}}, false},
         }) {
        chain.set(change);
        EXPECT_EQ(wetChannels(chain) != 0, on) << ++step;
        // The decision must outlive a lock, so it can't rest on the order in which the keys
        // happened to change while running.
        chain.relock();
        EXPECT_EQ(wetChannels(chain) != 0, on) << step << " after a lock";
    }
}

TEST(Reverb, ComesOnAgainWithoutTheTailOfWhatPlayedBefore) {
    // Through its own switch, and through the game set's.
    for (const auto& [settings, key] : std::vector<std::pair<Settings, PROPERTYKEY>>{
             {{}, kReverbEnableKey},
             {{{kGameSetKey, true}, {kReverbGameEnableKey, true}}, kReverbGameEnableKey},
         }) {
        Chain chain = reverb(settings);
        const size_t call = chain.callFrames();
        chain.process({noise(24000, 0.5), noise(24000, 0.5, 2)});
        ASSERT_GT(peak(chain.process({Signal(call), Signal(call)})[0]), 0.01) << "no tail to begin with";
        chain.set({{key, false}});
        chain.process({Signal(4800), Signal(4800)});
        chain.set({{key, true}});
        const Signal output = interleave(chain.process({Signal(24000), Signal(24000)}));
        // The first call, of two interleaved channels, is skipped because the switch may not have
        // taken effect yet. After it the old tail must be gone, though only 0.1 s passed while the
        // reverb was off.
        EXPECT_LT(peak(tail(output, output.size() - 2 * call)), fromDb(-90));
        EXPECT_NE(wetChannels(chain), 0u) << "it must be on again";
    }
}

TEST(Reverb, ANewRoomFadesInWithoutAClickAndThenSoundsLikeAFreshOne) {
    const Settings room{{kReverbSizeKey, 1.5f},
                        {kReverbDiffusionKey, 0.4f},
                        {kReverbDecayKey, 0.4f},
                        {kReverbReflectionsDelayKey, 0.02f},
                        {kReverbLateDelayKey, 0.03f},
                        {kReverbReflectionsLevelKey, 0},
                        {kReverbEchoTimeKey, 0.05f},
                        {kReverbEchoDepthKey, 0.5f},
                        {kReverbLatePanKey, Vector{0.3f, 0, 0}}};
    // Two seconds hold 400 whole periods, so the tone runs on without a break when the same audio
    // is played again.
    const Signal input = sine(200, 48000, 96000, 0.3);
    const Audio audio{input, Signal(input.size())};
    Chain chain = reverb();
    chain.process(audio);
    chain.set(room);
    const Signal wet = chain.process(audio)[1];

    // A 200 Hz tone bends by a thousandth of its level from sample to sample; a jump shows in full.
    const Signal slope = mixed(wet, delayed(wet, 1), -1);
    // This is the second difference. Its first two samples are dropped because they have no real
    // predecessors and would show a jump of their own.
    EXPECT_LT(peak(tail(mixed(slope, delayed(slope, 1), -1), wet.size() - 2)), 0.05 * peak(wet));
    // By the last 0.1 s the old room has long died away, so only the new settings should be left
    // to hear.
    EXPECT_LT(maxDifference(tail(wet, 4800), tail(reverb(room).process(audio)[1], 4800)), 1e-4);
}

TEST(Reverb, StaysFiniteWhateverItIsToldAndRecovers) {
    const Audio input = noiseAudio(2, 7200, 0.25);
    for (DWORD pid = 0; pid <= 23; ++pid) {
        Chain chain = reverb(
            {{kReverbDiffusionKey, 0.5f}, {kReverbEchoDepthKey, 0.5f}, {kReverbModulationDepthKey, 1.0f}});
        // Floats and integers both go to a key read as a float, so wrong types are tried along
        // with NaN and extreme numbers. One chain takes all of them in turn, so a state spoiled by
        // one value would show in the next output.
        for (const PropVariant& value :
             {PropVariant(0.0f), {-1.0f}, {1e9f}, {NAN}, {0}, {-1}, {1'000'000'000}}) {
            chain.set(PKEY_QV_Reverb_2.at<float>(pid), value);
            ASSERT_TRUE(allFinite(chain.process(input)[0])) << pid;
        }
    }

    const Audio allAround = wetOf({}, 0.05);
    // Vectors of the wrong length, or with a NaN in them, must count as no pan at all.
    for (const Vector& pan : {Vector{}, Vector{1, 0}, Vector(64, 1.0f), Vector{1, NAN, 0}})
        EXPECT_EQ(wetOf({{kReverbLatePanKey, pan}}, 0.05), allAround) << pan.size();
}

TEST(Reverb, InABandSectionSoundsAsOnAWholeStreamOfTheBaseRate) {
    // What the reverb adds to an impulse in the first channel, in a section where there is one.
    const auto wet = [](uint32_t rate, bool section) {
        std::vector<ModuleId> modules{EFXNODE_REVERB};
        if (section)
            modules = {EFXNODE_ORIM_BANDSPLIT, EFXNODE_REVERB, EFXNODE_ORIM_BANDCOMBINE};
        const auto response = [&](bool on) {
            return Chain(modules, stereo(rate), {{kReverbEnableKey, on}}).impulseResponse(5 * rate / 2)[0];
        };
        Signal added = response(true);
        // Splitting and combining the bands changes the dry sound as well, so the same modules run
        // once more with the reverb off and that response is subtracted, instead of an ideal
        // impulse.
        const Signal dry = response(false);
        for (size_t i = 0; i < added.size(); ++i)
            added[i] -= dry[i];
        return added;
    };
    for (const uint32_t base : {44100u, 48000u}) {
        const Signal reference = wet(base, false);
        for (const uint32_t rate : {2 * base, 4 * base}) {
            const Signal inSection = wet(rate, true);
            const double ratio = static_cast<double>(rate) / base;
            // The combine's interpolation starts the wet sound a few samples early.
            EXPECT_NEAR(onsetOf(inSection), ratio * onsetOf(reference), 8) << rate;
            EXPECT_NEAR(decaySeconds(inSection, rate), decaySeconds(reference, base), 0.05) << rate;
        }
    }
}

TEST(Reverb, DiesAwayToNextToNothing) { EXPECT_LT(peak(tail(wetOf({}, 11.1)[0], 4800)), 1e-6); }

}  // namespace
}  // namespace qvapo::test
