/*
 * Runs the key click suppressor on tones, typing and speech to check that it lowers clicks and
 * little else. Each input passes through a chain that holds just this module, and the output is
 * shifted back by the module's delay, so that it can be compared with the input sample by sample
 * or level by level.
 */
#include <cmath>

#include "Effects/VoiceCapture/Microphone.h"
#include "Support/Speech.h"

namespace qvapo::test {
namespace {

// In frames at the voice rate, 4 ms.
constexpr size_t kDelay = 64;

Signal suppress(const Signal& input, Settings settings = {}) {
    settings.push_back({kKeyClickEnableKey, true});
    Chain chain({EFXNODE_ORIM_KEYCLICK_NS}, mono(kVoiceRate), settings);
    return runInStep(chain, input, kDelay);
}

/// Four keys a second in a quiet room.
Signal typing(double seconds) {
    // Each click is noise that falls to 1/e within 32 frames, 2 ms, and starts again every 4000.
    // The faint noise added at the end keeps the gaps from being digital silence.
    Signal clicks = gaussianNoise(framesIn(seconds), 0.2, 2);
    for (size_t i = 0; i < clicks.size(); ++i)
        clicks[i] *= std::exp(-double(i % framesIn(0.25)) / framesIn(0.002));
    return mixed(clicks, gaussianNoise(clicks.size(), 0.001));
}

TEST(KeyClick, PassesAToneWithOnlyItsGainAndDelay) {
    const Signal input = sine(440, kVoiceRate, framesIn(3), 0.3);
    // The gain is 1.02 unless set. A setting of 2 is taken as it is, but 0.4 gives 1.02 again
    // rather than a cut.
    for (const auto& [settings, gain] : {std::pair<Settings, double>{{}, 1.02},
                                         {{{kKeyClickGainKey, 2.0f}}, 2.0},
                                         {{{kKeyClickGainKey, 0.4f}}, 1.02}}) {
        const Signal output = suppress(input, settings);
        // A quarter of a second from 2 s on, when the module has settled on the tone.
        EXPECT_LT(
            maxDifference(slice(output, framesIn(2), 4000), scaled(slice(input, framesIn(2), 4000), gain)),
            0.002)
            << gain;
    }
}

TEST(KeyClick, DucksTyping) {
    const Signal input = typing(4);
    EXPECT_LT(changeDb(suppress(input), input, 0.5, 4), -15);
}

TEST(KeyClick, SparesSpeech) {
    for (const Voice voice : {Voice::Male, Voice::Female}) {
        const Signal input = speech(voice, kVoiceRate, framesIn(6));
        EXPECT_NEAR(changeDb(suppress(input), input, 0, 6), 0, 3);
    }
}

// Each channel must equal, bit for bit, a mono run of the same signal: the typing on the right may
// not duck the tone on the left. suppress() has already taken off the delay, the stereo output has
// not, hence the slice from kDelay.
TEST(KeyClick, DucksEachChannelOnItsOwn) {
    Chain chain({EFXNODE_ORIM_KEYCLICK_NS}, stereo(kVoiceRate), {{kKeyClickEnableKey, true}});
    const Audio input{sine(440, kVoiceRate, framesIn(1), 0.3), typing(1)};
    const Audio output = chain.processAligned(input);
    for (size_t c = 0; c < 2; ++c)
        EXPECT_EQ(slice(output[c], kDelay, framesIn(0.9)), slice(suppress(input[c]), 0, framesIn(0.9))) << c;
}

}  // namespace
}  // namespace qvapo::test
