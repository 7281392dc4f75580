/*
 * Feeds the microphone boost with ones, so that each output sample is the gain itself. The tests
 * switch and set the module while its chain runs, then read the ramp and the final gain of each
 * channel.
 */
#include "Effects/VoiceCapture/MicBoostEfxMod.h"
#include "Effects/VoiceCapture/Microphone.h"

namespace qvapo::test {
namespace {

constexpr size_t kCall = 480;

/// No id creates the module, so it stands in for the pass-through one.
Chain boost(Format format, const Settings& settings) {
    return Chain({EFXNODE_ORIM_PASSTHRU}, format, settings,
                 {.createModule = [](ModuleId) { return ComPtr<IAPOEfxMod>(makeCom<CMicBoostEfxMod>()); }});
}

Audio ones(Chain& chain, size_t calls) {
    return chain.process(Audio(chain.formats().input.channels, Signal(calls * kCall, 1.0f)));
}

TEST(MicBoost, RampsOverOneCallWhenSwitched) {
    // The level is in hundredths of a decibel: 600 is 6 dB, and 10^(6/20) is 1.9953.
    constexpr float kGain = 1.9953f;
    Chain chain = boost(stereo(48000), {{kMicBoostLevelKey, 600}});
    EXPECT_EQ(ones(chain, 1)[0], Signal(kCall, 1.0f));

    for (const auto& [on, from, to] : {std::tuple{true, 1.0f, kGain}, {false, kGain, 1.0f}}) {
        chain.set(kMicBoostEnableKey, on);
        const Signal expected = joined(ramp(kCall, from, (to - from) / kCall), Signal(kCall, to));
        // Of the three calls the first is not checked. The second must be the ramp, which begins
        // at the old gain and ends one step short of the new, and the third must hold the new
        // gain.
        EXPECT_LT(maxDifference(tail(ones(chain, 3)[1], 2 * kCall), expected), 1e-4) << on;
    }
}

TEST(MicBoost, BoostsTheChannelsThatTheEndpointHas) {
    // Without a level the gain is 10, or 20 dB. The mask picks the channels: 0x3 the front pair,
    // 0x633 the last pair too, and 0x4 the third channel, which -100 dB silences. With
    // PKEY_QV_SharedEnable the last pair stays as it was.
    const std::pair<Settings, Signal> cases[] = {
        {{{kPhysicalSpeakersKey, 0x3u}}, {10, 10, 1, 1, 1, 1}},
        {{{kPhysicalSpeakersKey, 0x633u}}, {10, 10, 1, 1, 10, 10}},
        {{{kPhysicalSpeakersKey, 0x33u}, {PKEY_QV_SharedEnable, true}}, {10, 10, 1, 1, 1, 1}},
        {{{kPhysicalSpeakersKey, 0x4u}, {kMicBoostLevelKey, -10000}}, {1, 1, 0, 1, 1, 1}},
    };
    for (const auto& [settings, gains] : cases) {
        Chain chain = boost(layout(kMask5Point1, 48000), {{kMicBoostEnableKey, true}});
        chain.set(settings);
        // The last frame, one sample per channel, long after the ramp.
        EXPECT_EQ(tail(interleave(ones(chain, 3)), 6), gains);
    }
}

}  // namespace
}  // namespace qvapo::test
