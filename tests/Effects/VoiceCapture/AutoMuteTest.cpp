/*
 * Feeds quiet noise with and without a burst of voice level through the auto-mute module, placed
 * between a forward and an inverse transform, and measures when the output is muted. The second
 * half plays control software: the fixture creates a named shared memory section, the status
 * variant of the module opens it, and the tests compare the counters and the voice flag in it. The
 * section has to exist before a chain looks for it.
 */
#include "Effects/VoiceCapture/Microphone.h"
#include "Effects/VoiceCapture/VadStatusSection.h"
#include "Platform/Audio.h"

namespace qvapo::test {
namespace {

// Calls are two hops long, so one call advances the status counters by two.
constexpr size_t kHop = 512;

Chain autoMute(ModuleId id, Settings settings = {}, Format format = mono(kVoiceRate)) {
    settings.push_back({PKEY_QV_VADAutoMute_Enable, true});
    return Chain({EFXMOD_STFT, id, EFXMOD_ISTFT}, format, settings, {.callFrames = 2 * kHop});
}

Signal room(double seconds) { return gaussianNoise(framesIn(seconds), 0.003); }

// The noise passes for the first second and is muted by 1.5 s. The burst from 4 to 4.5 s opens at
// once, and the output is still open at 5.4 s, less than a second after the burst, but muted again
// by 5.8 s.
TEST(AutoMute, MutesAPauseAfterASecondAndOpensAtOnce) {
    Chain chain = autoMute(EFXNODE_VAD_AUTO_MUTE);
    const Signal input = withBurst(room(8), 4, 4.5);
    const Signal output = runInStep(chain, input, kHop);
    EXPECT_LT(maxDifference(slice(output, 0, framesIn(1)), slice(input, 0, framesIn(1))), 1e-6);
    EXPECT_LT(changeDb(output, input, 1.5, 3.9), -30);
    EXPECT_NEAR(changeDb(output, input, 4, 4.5), 0, 0.5);
    EXPECT_NEAR(changeDb(output, input, 4.6, 5.4), 0, 0.1);
    EXPECT_LT(changeDb(output, input, 5.8, 7.9), -30);
}

TEST(AutoMute, MutesBothMicrophonesByTheFirstAfterTheSetDelay) {
    Chain chain = autoMute(EFXNODE_VAD_AUTO_MUTE, {{PKEY_QV_VADAutoMute_ThresholdMode, 4.0f}}, stereo(48000));
    chain.set(PKEY_QV_VADAutoMute_MuteOnDelay, 0.3f);
    // The second microphone is far louder than the first. Both are muted all the same, about 0.3 s
    // in, so the first alone decides.
    const Audio input{gaussianNoise(48000, 0.003), gaussianNoise(48000, 0.2, 2)};
    const Audio output = chain.process(input);
    for (size_t c = 0; c < 2; ++c) {
        EXPECT_NEAR(changeDb(output[c], input[c], 0.05, 0.28, 48000), 0, 0.2) << c;
        EXPECT_LT(changeDb(output[c], input[c], 0.45, 1, 48000), -30) << c;
    }
}

/// Control software's end of the status section.
class AutoMuteStatus : public testing::Test {
protected:
    // The view is unmapped here; the section handle closes afterwards, when the members are
    // destroyed.
    ~AutoMuteStatus() override { UnmapViewOfFile(&status_); }

    static Chain announced(ModuleId id, const wchar_t* announcement) {
        return autoMute(id,
                        {{PKEY_QV_VADAutoMute_1, announcement}, {PKEY_Device_FriendlyName, L"Desk (USB)"}});
    }

    // Declared before status_, which maps it during construction. The name ends in the device's
    // friendly name, as announced() sets it, and must match it exactly. Windows fills a new
    // section with zeros, so the counters start at 0.
    UniqueHandle section_{CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 76,
                                             L"Global\\QVVAD_Desk (USB)")};
    VadStatus& status_ =
        *static_cast<VadStatus*>(MapViewOfFile(section_.get(), FILE_MAP_ALL_ACCESS, 0, 0, 76));
};

TEST_F(AutoMuteStatus, ReportsTheVoiceOncePerHop) {
    Chain chain = announced(EFXNODE_VAD_AUTO_MUTE_STATUS, L"OTHER;QVVAD;");
    const Signal input = withBurst(room(6), 3, 3.5);
    for (size_t at = 0; at + 2 * kHop <= input.size(); at += 2 * kHop) {
        // The heartbeat moves before each call, which keeps the module publishing; the next test
        // shows what happens when it stands still.
        ++status_.heartbeat;
        chain.process({slice(input, at, 2 * kHop)});
        // One publication per hop: 2 after the first call, 4 after the second.
        ASSERT_EQ(status_.publications, at / kHop + 2);
        const double seconds = double(at) / kVoiceRate;
        // Leaves out the times when the flag may be either: the first 1.5 s, the edges of the
        // burst, and the hold from 3.5 to 5 s.
        const bool pause = (seconds > 1.5 && seconds < 2.8) || seconds > 5;
        if (pause || (seconds > 3.1 && seconds < 3.5)) {
            EXPECT_EQ(status_.voicePresent, pause ? 0u : 1u) << seconds;
        }
    }
}

TEST_F(AutoMuteStatus, LetsGoOfASectionWithoutAHeartbeatAndOpensItAgain) {
    Chain chain = announced(EFXNODE_VAD_AUTO_MUTE_STATUS, L"QVVAD;");
    chain.process({Signal(102 * kHop)});
    // With the heartbeat still, 100 of the 102 hops are published and then the section is let go.
    // Once it is opened again the count starts over, hence 2 and not 102.
    EXPECT_EQ(status_.publications, 100u);
    chain.process({Signal(2 * kHop)});
    EXPECT_EQ(status_.publications, 2u);
}

// The plain variant does not publish even when announced, and the status variant does not when the
// announcement lacks its closing semicolon.
TEST_F(AutoMuteStatus, NeedsTheVariantAndTheAnnouncement) {
    announced(EFXNODE_VAD_AUTO_MUTE, L"QVVAD;").settle();
    announced(EFXNODE_VAD_AUTO_MUTE_STATUS, L"QVVAD").settle();
    EXPECT_EQ(status_.publications, 0u);
}

}  // namespace
}  // namespace qvapo::test
