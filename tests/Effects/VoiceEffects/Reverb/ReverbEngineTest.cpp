/*
 * Tests the reverb network as a whole: how settings fade in, how the tail is kept or cleared, how
 * outputs are spread over speakers, and whether the two kernel sets agree. Room values go through
 * the parameter translator to become settings, which a Network takes at once when built and fades
 * to later. The networks are deterministic, so two given the same calls can be compared directly.
 */
#include "Effects/VoiceEffects/Reverb/ReverbEngine.h"

#include <gtest/gtest.h>

#include "Support/Meters.h"

namespace qvapo::test {
namespace {

constexpr uint32_t kBlock = kReverbBlockFrames;
const ReverbConfig kConfig = ReverbConfig::forRate(48000, 4);

ReverbSettings settingsFor(const ReverbRoom& room) {
    CReverbParamTranslator translator;
    translator.setConfig(&kConfig);
    ReverbSettings settings;
    _HRVBPARAMS params{room};
    translator.Update(settings, params);
    return settings;
}

// Entries beyond the channels of the audio stay null.
ReverbOutputs pointersTo(Audio& audio, size_t at) {
    ReverbOutputs outputs{};
    for (size_t c = 0; c < audio.size(); ++c)
        outputs[c] = &audio[c][at];
    return outputs;
}

struct Network : CFloatReverbDspEngine {
    explicit Network(const ReverbRoom& room = {}) {
        EXPECT_TRUE(Init(kConfig));
        SetParams(settingsFor(room), true);
    }

    // The input must be a whole number of blocks, because the last call would otherwise run past
    // its end. State carries over to the next run.
    Audio run(const Signal& input, size_t channels = 4) {
        Audio output(channels, Signal(input.size()));
        for (size_t at = 0; at < input.size(); at += kBlock)
            EXPECT_TRUE(Process(&input[at], true, pointersTo(output, at), kBlock));
        return output;
    }
};

// A full change takes 13 fades of kFrames each, one component after another. After 5 the
// reflections and the first tank part have arrived, while the second part and the zones still
// wait.
TEST(ReverbNetwork, ComponentsFadeInTurnAndOnlyTheLatestSettingsFollow) {
    Network network;
    const auto fade = [&](size_t components) { network.run(Signal(components * Crossfade::kFrames)); };
    const ReverbSettings start = network.settings();
    const ReverbSettings first =
        settingsFor({.size = 0.3f, .reflectionsGain = 1, .reverbGain = 1, .echoDepth = 1});
    const ReverbSettings last = settingsFor({.decaySeconds = 3, .modulationDepth = 1});

    network.SetParams(first, false);
    fade(5);
    EXPECT_TRUE(network.settings().reflections == first.reflections &&
                network.settings().tank[0] == first.tank[0]);
    EXPECT_TRUE(network.settings().tank[1] == start.tank[1] && network.settings().zones == start.zones);

    // Both requests come while the first change is still under way. The second replaces the first,
    // so after the remaining 8 fades the network goes from there to the last settings without
    // passing through start.
    network.SetParams(start, false);
    network.SetParams(last, false);
    fade(8);
    EXPECT_TRUE(network.settings() == first);
    // One fade short of 13 the settings must still differ, which shows that none was skipped.
    fade(12);
    EXPECT_FALSE(network.settings() == last);
    fade(1);
    EXPECT_TRUE(network.settings() == last);
}

TEST(ReverbNetwork, AFadeToTheSameSettingsBarelyShows) {
    const ReverbRoom room{
        .size = 0.2f, .diffusion = 0.5f, .echoSeconds = 0.05f, .echoDepth = 0.5f, .modulationDepth = 0.5f};
    const Signal input = noise(120 * kBlock);
    Network steady(room), fading(room);
    steady.run(input);
    fading.run(input);
    // Both networks have the same history here, so whatever differs afterwards comes from the
    // fade. It must stay 35 dB below the signal.
    fading.SetParams(settingsFor(room), false);
    const Signal expected = interleave(steady.run(input));
    EXPECT_LT(rmsDb(mixed(interleave(fading.run(input)), expected, -1)) - rmsDb(expected), -35);
}

TEST(ReverbNetwork, FadesItsFirstBlockInAndKeepsItsTailUntilCleared) {
    // Without a delay the reflections already sound in the first block, where the fade-in can be
    // seen.
    Network network({.roomGain = 1, .roomHighGain = 1, .reflectionsGain = 1, .reflectionsDelaySeconds = 0});
    const Signal onset = network.run(Signal(kBlock, 1.0f))[0];
    // For a constant input of 1 the output climbs in a straight line from 0 towards 0.25 * 1.05 *
    // 1.2 = 0.315 over the block.
    EXPECT_LT(maxDifference(onset, ramp(kBlock, 0, 0.25f * 1.05f * 1.2f / kBlock)), 1e-5);

    const Signal silence(40 * kBlock);
    // Init with an unchanged configuration must not wipe the delay lines; that takes Clear.
    ASSERT_TRUE(network.Init(kConfig));
    EXPECT_GT(peak(network.run(silence)[0]), 0.01);
    network.Clear();
    EXPECT_LT(peak(network.run(silence)[0]), 1e-6);

    Audio output(4, silence);
    // More than kBlock frames at once are refused, and so is any block after Free.
    EXPECT_FALSE(network.Process(silence.data(), true, pointersTo(output, 0), kBlock + 4));
    network.Free();
    EXPECT_FALSE(network.Process(silence.data(), true, pointersTo(output, 0), kBlock));
}

TEST(ReverbNetwork, CentreAndSidesTakeAQuarterOfTheirNeighbours) {
    const Signal input = noise(20 * kBlock);
    const Audio corners = Network().run(input), all = Network().run(input, kReverbOutputCount);
    const Signal &frontLeft = corners[kReverbFrontLeft], &backRight = corners[kReverbBackRight];
    EXPECT_LT(maxDifference(all[kReverbCentre], scaled(mixed(frontLeft, corners[kReverbFrontRight]), 0.25)),
              1e-6);
    // The centre takes its quarter first, so the side gets a quarter of the 0.75 left in the
    // front, plus a quarter of the back. The front keeps 0.75 * 0.75 = 0.5625, and its shares of
    // 0.25, 0.1875 and 0.5625 add up to 1.
    EXPECT_LT(maxDifference(all[kReverbSideRight],
                            scaled(mixed(backRight, corners[kReverbFrontRight], 0.75), 0.25)),
              1e-6);
    EXPECT_LT(maxDifference(all[kReverbFrontLeft], scaled(frontLeft, 0.75 * 0.75)), 1e-6);
    EXPECT_LT(maxDifference(all[kReverbBackRight], scaled(backRight, 0.75)), 1e-6);
}

TEST(ReverbTank, BothKernelSetsGiveTheSameSamples) {
    const auto runTank = [](const CReverbFns& kernels) {
        Signal memory(20000), feed = noise(kBlock, 1, 2);
        ReverbLayout layout(memory);
        ReverbDelayLine late(layout, 2048);
        CFloatShortReverb tank(kernels);
        tank.Layout(kConfig, layout);
        // The late line is filled once and only advanced afterwards, so both runs read the same
        // 2048 samples in a circle.
        WriteDelayLine(late, 0, noise(late.length).data(), late.length);

        const ReverbSettings settings = settingsFor({});
        Audio output(4, Signal(100 * kBlock));
        for (size_t at = 0; at < output[0].size(); at += kBlock, late.advance(kBlock))
            tank.Process(settings, late, feed.data(), pointersTo(output, at), kBlock);
        return output;
    };
    const Audio plain = runTank(kPlainReverbKernels);
    // Two silent outputs would be equal as well, so the level is checked first.
    EXPECT_GT(rms(plain[3]), 0.01);
    // The comparison is exact, so a kernel may not even add in another order if that changes the
    // rounding.
    EXPECT_TRUE(runTank(kReverbKernels) == plain);
}

}  // namespace
}  // namespace qvapo::test
