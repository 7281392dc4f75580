/*
 * Places the reverb plug between a noise source and a sink that records what it is told, and
 * checks formats, states and failures on both sides. Reads are pulled through the plug, which
 * fetches mono noise from the source and writes into the rig's own channels. Format and state
 * requests also enter at the plug, and the neighbours' answers decide where it settles. Each rig
 * starts the noise from the same seed, so outputs of separate rigs can be compared sample by
 * sample.
 */
#include "Effects/VoiceEffects/Reverb/PlugReverb.h"

#include <gtest/gtest.h>

#include "Support/Meters.h"

namespace qvapo::test {
namespace {

constexpr uint32_t kBlock = kReverbBlockFrames;

constexpr StreamFormat format(uint32_t rate, uint32_t channels, uint32_t mask = 0) {
    return {rate, kSampleTypeFloat, channels, mask};
}

struct NoiseSource final : CStreamingSource {
    NoiseSource() { sourceFormat_ = format(48000, 2, kMaskStereo); }

    // A failing status leaves the former format in place.
    StreamStatus NegotiateFormat(const StreamFormat& wanted) override {
        if (status >= 0)
            sourceFormat_ = wanted;
        return status;
    }
    StreamStatus Read(_AUDIOBUFFER& buffer) override {
        // The seed changes with each read, so blocks differ within a run but repeat from one rig
        // to the next. The count goes up even when the read then reports a failure.
        std::ranges::copy(noise(buffer.frames, 1, ++reads), buffer.channels[0]);
        return status;
    }

    StreamStatus status = kStreamOk;
    uint32_t reads = 0;
};

struct RecordingSink final : CStreamingSink {
    explicit RecordingSink(CStreamingSource& source) : CStreamingSink(source) {}

    StreamStatus SetState(int state) override {
        // A refused state is recorded too, so the list shows attempts as well as successes.
        states.push_back(state);
        return state == refusedState ? kStreamNotSupported : kStreamOk;
    }
    StreamStatus SetFormat(const StreamFormat& offered) override {
        sinkFormat_ = offered;
        return kStreamOk;
    }

    std::vector<int> states;
    int refusedState = -1;
};

struct Rig {
    // Each block overwrites the last one, so output and the returned status belong to the final
    // read.
    StreamStatus read(size_t blocks = 1) {
        StreamStatus status = kStreamOk;
        for (; blocks > 0; --blocks) {
            _AUDIOBUFFER buffer{.frames = kBlock};
            std::ranges::transform(output, buffer.channels.begin(), [](Signal& s) { return s.data(); });
            status = plug.Read(buffer);
        }
        return status;
    }

    // The order matters: the plug is built on the source and the sink on the plug.
    NoiseSource source;
    CPlugReverb plug{source, 800'000};
    RecordingSink sink{plug};
    // The filling of 9 shows which channels the plug leaves alone and which it sets to silence.
    Audio output = Audio(kSpeakerSlots, Signal(kBlock, 9.0f));
};

TEST(PlugReverb, SettlesOnTheNearestFormatThatItsNeighboursTake) {
    Rig rig;
    // Building the rig has already negotiated the source down from stereo to mono.
    EXPECT_EQ(rig.source.sourceFormat(), format(48000, 1));
    EXPECT_EQ(rig.plug.SetFormat(format(44100, 1)), kStreamOk);
    EXPECT_EQ(rig.sink.sinkFormat(), format(44100, 8, kMask7Point1));
    // A rate of 8000 is refused, yet the nearest usable format, 22050 Hz mono, is kept and can be
    // read back.
    EXPECT_EQ(rig.plug.SetFormat(format(8000, 2)), kStreamNotSupported);
    EXPECT_EQ(rig.plug.sinkFormat(), format(22050, 1));

    EXPECT_EQ(rig.plug.NegotiateFormat(format(48000, 4, kMaskQuad)), kStreamOk);
    // Both the rate and the channel layout are too much here, so each falls back separately, to
    // 96000 Hz and to 5.1, and the neighbours receive the result.
    EXPECT_EQ(rig.plug.NegotiateFormat(format(192000, 7, kMask6Point1)), kStreamNotSupported);
    EXPECT_EQ(rig.sink.sinkFormat(), format(96000, 6, kMask5Point1));
    EXPECT_EQ(rig.source.sourceFormat(), format(96000, 1));

    // When the source fails, the formats agreed before must survive on both sides. A request that
    // is itself unsupported still reports that.
    rig.source.status = kStreamUnsuccessful;
    EXPECT_EQ(rig.plug.NegotiateFormat(format(44100, 2, kMaskStereo)), kStreamUnsuccessful);
    EXPECT_EQ(rig.plug.NegotiateFormat(format(8000, 2, kMaskStereo)), kStreamNotSupported);
    EXPECT_EQ(rig.sink.sinkFormat(), format(96000, 6, kMask5Point1));
    EXPECT_EQ(rig.plug.sourceFormat(), rig.sink.sinkFormat());
}

TEST(PlugReverb, FoldsTheBackPairForwardWhenThereAreNoSpeakersForIt) {
    const auto outputFor = [](uint32_t channels, uint32_t mask) {
        Rig rig;
        rig.plug.NegotiateFormat(format(48000, channels, mask));
        rig.plug.SetState(kStreamRunning);
        EXPECT_EQ(rig.read(20), kStreamOk);
        return rig.output;
    };
    const Audio quad = outputFor(4, kMaskQuad), all = outputFor(8, kMask7Point1);
    // Equal seeds make this exact: stereo front right is the sum of the two right channels of
    // quad.
    EXPECT_EQ(outputFor(2, kMaskStereo)[kFrontRight], mixed(quad[kFrontRight], quad[kBackRight]));
    // Quad has no centre speaker, so its buffer keeps the filling, whereas 7.1 has a low-frequency
    // channel and gets silence written to it.
    EXPECT_EQ(quad[kFrontCentre][0], 9);
    EXPECT_EQ(peak(all[kLowFrequency]), 0);
    EXPECT_GT(correlation(all[kSideLeft], quad[kBackLeft]), 0.5);
}

TEST(PlugReverb, RingsOutForTheDecayTimeBeforeItPauses) {
    Rig rig;
    rig.plug.setRoom({.decaySeconds = 0.4f});
    rig.plug.SetState(kStreamRunning);
    rig.read(10);
    EXPECT_EQ(rig.plug.SetState(kStreamPaused), kStreamOk);
    // 0.4 s at 48 kHz is 19200 frames. During them the plug still counts as running and reads no
    // more from the source, so the count stays at 10.
    rig.read(19200 / kBlock);
    EXPECT_EQ(rig.source.reads, 10u);
    EXPECT_EQ(rig.plug.state(), kStreamRunning);
    EXPECT_GT(peak(rig.output[kFrontLeft]), 1e-5);

    rig.read();
    // The pause reaches the sink with the first read after the decay. Starting passed through
    // states 1 and 2 on the way to 3.
    EXPECT_EQ(rig.sink.states, std::vector({1, 2, 3, 2}));
    rig.read();
    EXPECT_LT(peak(rig.output[kFrontLeft]), 1e-6);
}

TEST(PlugReverb, TurnsBackFromAFailedStepAndPassesAFailedReadOn) {
    Rig rig;
    rig.sink.refusedState = kStreamRunning;
    EXPECT_EQ(rig.plug.SetState(kStreamRunning), kStreamNotSupported);
    // The sink refuses state 3, after which the plug takes it back to 1 and then 0. A read in that
    // state fails.
    EXPECT_EQ(rig.sink.states, std::vector({1, 2, 3, 1, 0}));
    EXPECT_EQ(rig.read(), kStreamUnsuccessful);
    EXPECT_EQ(rig.plug.SetState(kStreamRunning + 1), kStreamUnsuccessful);

    rig.sink.refusedState = -1;
    ASSERT_EQ(rig.plug.SetState(kStreamRunning), kStreamOk);
    rig.source.status = kStreamNotSupported;
    EXPECT_EQ(rig.read(), kStreamNotSupported);
    // A failed read leaves silence in the channel, not the old filling.
    EXPECT_EQ(peak(rig.output[kFrontLeft]), 0);
}

TEST(ReverbMutex, IsOwnedByOneThreadForTheLifeOfAGuard) {
    CMutex mutex;
    {
        const CLockGuard guard(mutex);
        EXPECT_TRUE(mutex.IsOwnedByCurrentThread());
        // Ownership depends on the calling thread, so the question is put from a second one while
        // the guard is still alive.
        std::thread([&] { EXPECT_FALSE(mutex.IsOwnedByCurrentThread()); }).join();
    }
    EXPECT_FALSE(mutex.IsOwnedByCurrentThread());
}

}  // namespace
}  // namespace qvapo::test
