// The echo canceller through a container, with a reference that is exact to the sample.

#include <gmock/gmock.h>

#include "Effects/VoiceCapture/EchoSettings.h"
#include "Module/EffectTypes.h"
#include "Support/Chain/RecordedReference.h"

namespace qvapo::test {
namespace {

using testing::ElementsAre;

// The frames by which the canceller's output follows its microphone: 768 at 16 kHz is 48 ms.
constexpr size_t kDelay = 768;
constexpr size_t kEchoDelay = framesIn(0.120);

Signal played(double seconds, uint32_t rate = kVoiceRate, uint32_t seed = 1) {
    return gaussianNoise(framesIn(seconds, rate), 0.1, seed);
}

// An echo is the reference at half level, so it lies 6 dB below what was played.
Signal echoOf(Samples reference, size_t delay = kEchoDelay) { return scaled(delayed(reference, delay), 0.5); }

Signal cancelled(const Signal& microphone, const Signal& reference, const Settings& settings,
                 ModuleId id = EFXNODE_ORIM_AEC, uint32_t rate = kVoiceRate) {
    const auto recording = std::make_shared<Recording>();
    // The recording is still empty when the chain is built, because the delay to apply to it is
    // known only from the finished chain. Both share the object, so the audio assigned next
    // reaches the chain.
    Chain chain({id}, mono(rate), settings, withReference(recording));
    recording->audio = {delayed(reference, chain.containerDelay())};  // as the microphone is
    // At 8000 Hz the shift is halved: 384 frames are again 48 ms.
    return runInStep(chain, microphone, rate < 16000 ? kDelay / 2 : kDelay);
}

TEST(EchoCanceller, FindsAnEchoBeforeOrAfterItsReferenceAndSubtractsIt) {
    // A negative lag delays the reference instead of the echo, so the microphone hears the sound
    // 30 ms before the reference delivers it. One of the two delays is zero in each case.
    for (const auto& [rate, lagMs] : {std::pair{16000u, 120}, {16000u, -30}, {48000u, 120}, {8000u, 120}}) {
        const Signal source = played(6.5, rate);
        const Signal echo = echoOf(source, framesIn(std::max(lagMs, 0) / 1000.0, rate));
        const Signal reference = delayed(source, framesIn(std::max(-lagMs, 0) / 1000.0, rate));
        const Signal output = cancelled(echo, reference, linearOnly(), EFXNODE_ORIM_AEC, rate);
        for (const double second : {3, 4, 5})
            EXPECT_LT(changeDb(output, echo, second, second + 1, rate), -17)
                << rate << " Hz, " << lagMs << " ms";
    }
}

TEST(EchoCanceller, TheSuppressorsTakeTheRest) {
    const Signal reference = played(6), echo = echoOf(reference);
    // Without linearOnly() the suppression stages work too, and the echo must fall by 40 dB
    // instead of the 17 asked of the subtraction alone.
    EXPECT_LT(changeDb(cancelled(echo, reference, {{PKEY_QV_AEC_1, true}}), echo, 3, 5.5), -40);
}

TEST(EchoCanceller, KeepsTheNearEnd) {
    // The reference plays for 8 s and is then silent for 3, while the near end starts at 5 s. Both
    // sound together from 5.5 to 8 s, where 5 dB of change is allowed; with the near end alone
    // from 9 s the limit is 1 dB.
    const Signal reference = joined(played(8), Signal(framesIn(3)));
    const Signal nearEnd = delayed(played(11, kVoiceRate, 2), framesIn(5));
    const Signal output = cancelled(mixed(echoOf(reference), nearEnd), reference,
                                    {{PKEY_QV_AEC_1, true}, {PKEY_QV_AEC_7, false}});
    EXPECT_NEAR(changeDb(output, nearEnd, 5.5, 8), 0, 5);
    EXPECT_NEAR(changeDb(output, nearEnd, 9, 11), 0, 1);
}

TEST(EchoCanceller, SubtractsNothingFromAMicrophoneThatDoesNotHearTheReference) {
    // Seed 2 gives noise unrelated to the reference with seed 1, so there is no echo to find, and
    // a false match would change the level.
    const Signal microphone = played(6, kVoiceRate, 2);
    const Signal output = cancelled(microphone, played(6), linearOnly());
    EXPECT_NEAR(changeDb(output, microphone, 2, 5.5), 0, 1);
}

TEST(EchoCanceller, CancelsTwoLoudspeakersInTwoMicrophones) {
    // The paths of a reference count only while it dominates a microphone, so the two play much the same.
    const Signal left = played(5), right = mixed(left, played(5, kVoiceRate, 2), 0.5);
    // Each microphone hears both loudspeakers, with delays that differ by 4 or 8 frames, so one
    // path per microphone would leave part of the echo behind.
    const Audio echo{mixed(echoOf(left), echoOf(right, kEchoDelay + 4), 0.3),
                     mixed(echoOf(right, kEchoDelay + 8), echoOf(left, kEchoDelay + 8), 0.5)};
    Chain chain({EFXNODE_ORIM_AEC}, stereo(kVoiceRate), linearOnly(), withReference({left, right}));
    const Audio output = chain.process(echo);
    for (size_t c = 0; c < 2; ++c)
        EXPECT_LT(changeDb(output[c], echo[c], 4, 5), -15) << c;
}

TEST(EchoCanceller, TheVariantGoesByTheDelayThatItIsGiven) {
    const Signal reference = played(5), echo = echoOf(reference);
    const auto residualDb = [&](const Settings& more) {
        return changeDb(cancelled(echo, reference, linearOnly(more), EFXNODE_TOLVA_AEC), echo, 3, 4.5);
    };
    // Left alone, this variant does not look for the echo and removes next to none of it. Told 119
    // ms, one less than the true 120, it cancels; so it does with the search switched on.
    EXPECT_GT(residualDb({}), -3);
    EXPECT_LT(residualDb({{PKEY_QV_AEC_3, 119.0f}}), -17);
    EXPECT_LT(residualDb({{kAecSearchKey, 1.0f}}), -17);
}

TEST(EchoCanceller, WithoutAReferenceItOnlyDelaysEveryMicrophoneAlike) {
    for (const uint32_t mask : {kMaskMono, kMaskQuad}) {
        const Audio input = noiseAudio(std::popcount(mask), framesIn(1), 0.1);
        // A capture delay of 20 ms adds 0.020 * 16000 = 320 frames. A negative or absurdly large
        // one is ignored and leaves the basic delay.
        for (const auto& [captureDelayMs, more] : {std::pair{0.0f, 0}, {20.0f, 320}, {-5.0f, 0}, {1e9f, 0}}) {
            Chain chain({EFXNODE_TOLVA_AEC}, layout(mask, kVoiceRate),
                        linearOnly({{kAecCaptureDelayKey, captureDelayMs}}));
            const Audio output = chain.processAligned(input);
            // All channels must lag by the same amount, or the timing between the microphones
            // would be lost.
            for (size_t c = 0; c < input.size(); ++c)
                EXPECT_LT(maxDifference(output[c], delayed(input[c], kDelay + more)), 1e-4)
                    << mask << ", " << captureDelayMs << " ms, channel " << c;
        }
    }
}

TEST(EchoCanceller, SearchesWithTheDefaultsInPlaceOfInvalidSettings) {
    const Signal reference = played(3), echo = echoOf(reference);
    // Windows that are too long, zero or negative, a step of 0 and a correlation length of 0 or
    // UINT32_MAX must each give way to a usable value, so that the echo is still found within
    // about two seconds.
    for (const Settings& settings : {Settings{{kAecMicrophoneWindowKey, 600.0f}},
                                     {{kAecMicrophoneWindowKey, 0.0f}, {kAecReferenceWindowKey, 1e30f}},
                                     {{kAecReferenceWindowKey, -1.0f}, {kAecCaptureDelayKey, 10.0f}},
                                     {{kAecLagStepKey, 0u}, {kAecCorrelationLengthKey, 0u}},
                                     {{kAecCorrelationLengthKey, UINT32_MAX}, {kAecCaptureDelayKey, 100.0f}}})
        EXPECT_LT(changeDb(cancelled(echo, reference, linearOnly(settings)), echo, 2.2, 2.7), -15);
}

TEST(EchoCanceller, TakesItsTuningOnlyWhenToldToOrInTheSpeechMode) {
    const Signal reference = played(3), echo = echoOf(reference);
    const auto cancels = [&](bool useTuning, const GUID& mode) {
        // The property holds a run of values that starts with AEC_COHERENT_BAND, so the position
        // is counted from there. The value set makes the canceller take everything for double talk
        // and stop cancelling, which reveals whether the tuning is in use: if the echo remains, it
        // is.
        const auto alwaysDoubleTalk = PKEY_QV_AEC_14.at<float>(AEC_DOUBLE_TALK_COHERENCE - AEC_COHERENT_BAND);
        ChainOptions options = withReference({reference});
        options.mode = mode;
        Chain chain({EFXNODE_ORIM_AEC}, mono(kVoiceRate),
                    linearOnly({{alwaysDoubleTalk, 1.0f}, {kAecUseTuningKey, useTuning}}), options);
        return changeDb(chain.process({echo})[0], echo, 2, 3) < -10;
    };
    EXPECT_TRUE(cancels(false, AUDIO_SIGNALPROCESSINGMODE_DEFAULT));
    EXPECT_FALSE(cancels(true, AUDIO_SIGNALPROCESSINGMODE_DEFAULT));
    EXPECT_FALSE(cancels(false, AUDIO_SIGNALPROCESSINGMODE_SPEECH));
}

TEST(EchoCanceller, SearchesAgainAfterLosingItsReference) {
    const Signal reference = played(6);
    const auto recording = std::make_shared<Recording>(Recording{{reference}});
    Chain chain({EFXNODE_ORIM_AEC}, mono(kVoiceRate), linearOnly(), withReference(recording));
    // Runs for 2 s with the echo at 120 ms, so that there is a state to lose.
    chain.process({slice(echoOf(reference), 0, framesIn(2))});  // found, but still collecting votes

    // The test and the chain share the recording, so this takes the reference away while the chain
    // is running. The loss must lead to exactly one flush.
    recording->available = false;
    chain.process({Signal(framesIn(0.2))});
    EXPECT_EQ(recording->flushes, 1u);

    recording->available = true;
    // Goes on at 2.2 s, after the 2 s of echo and 0.2 s of silence, to stay level with the
    // reference. The echo now comes after 40 ms instead of 120, so the old result is of no use,
    // and the new one must be found within 2.2 s.
    const Signal echo = slice(echoOf(reference, framesIn(0.040)), framesIn(2.2), framesIn(2.8));
    EXPECT_LT(changeDb(chain.process({echo})[0], echo, 2.2, 2.8), -15);
}

TEST(EchoCanceller, IsListedAndListensOnlyOnceSwitchedOn) {
    const auto recording = std::make_shared<Recording>(Recording{{played(1)}});
    Chain chain({EFXNODE_ORIM_AEC}, mono(192000), {{kAecReadOffsetKey, 20.9f}}, withReference(recording));
    const Signal input = played(1);
    // While switched off the module passes its input exactly, lists no effect and does not open
    // the reference.
    EXPECT_EQ(chain.processAligned({input})[0], input);
    EXPECT_THAT(chain.effects(), ElementsAre());
    EXPECT_FALSE(recording->started);

    chain.set(PKEY_QV_AEC_1, true);
    chain.settle(0.05);
    EXPECT_THAT(chain.effects(), ElementsAre(kEffectEchoCancellation, kEffectNoiseSuppression));
    EXPECT_TRUE(recording->started);
    // The setting of 20.9 ms is cut to whole milliseconds, not rounded.
    EXPECT_EQ(recording->readOffsetMs, 20u);
    EXPECT_GT(chain.moduleFrames(), 1024u);
    // The module's blocks are longer than 1024 frames at this rate, so the reference is read in
    // pieces of 1024 at most.
    EXPECT_EQ(recording->longestRead, 1024u);

    chain.set(PKEY_QV_AEC_7, false);
    EXPECT_THAT(chain.effects(), ElementsAre(kEffectEchoCancellation));
    // Unlocking must stop the reference, even though the canceller is still switched on.
    chain.unlock();
    EXPECT_FALSE(recording->started);
}

}  // namespace
}  // namespace qvapo::test
