/*
 * Puts a plug between a scripted producer and a scripted consumer and checks what it passes on to
 * either side. The producer and the consumer log the calls they receive and return a preset
 * answer, so a test sets the answers, makes one call on the plug and reads the logs. Formats are
 * settled with both neighbours or put back as they were, and states are walked through one at a
 * time. The dummy source and the sample buffer are tested without a stream.
 */
#include "DSP/Primitives/Streaming.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "DSP/Primitives/AudioBuffer.h"
#include "Support/Signals.h"

namespace qvapo::test {
namespace {

using testing::Each;
using testing::ElementsAre;
using testing::IsEmpty;

using Formats = std::vector<StreamFormat>;

constexpr StreamStatus kRefused = -7;
constexpr StreamFormat kInitial{44100, kSampleTypeFloat, 2, 0};
// This is what kTooHigh becomes within the limits of the test plug: the rate falls from 96000 to
// 48000, six channels become two and the mask is dropped.
constexpr StreamFormat kHighest{48000, kSampleTypeFloat, 2, 0};
constexpr StreamFormat kTooHigh{96000, kSampleTypeFloat, 6, kMask5Point1};

// Agreeing to a format does not change sourceFormat_, so a plug attached later starts from the
// same format as the first.
struct Producer final : CStreamingSource {
    explicit Producer(const StreamFormat& format) { sourceFormat_ = format; }
    StreamStatus NegotiateFormat(const StreamFormat& format) override {
        asked.push_back(format);
        return answer;
    }
    StreamStatus Read(_AUDIOBUFFER&) override { return kStreamOk; }

    StreamStatus answer = kStreamOk;
    Formats asked;
};

// Limits the stream to rates from 8000 to 48000 and two float channels, and logs the hooks that
// CPlug calls. A hook can be made to fail at one chosen state.
struct Plug final : CPlug {
    explicit Plug(CStreamingSource& source) : CPlug(source, 8000, 48000, kSampleTypeFloat, 2) {}
    StreamStatus Read(_AUDIOBUFFER& buffer) override { return upstream().Read(buffer); }
    StreamStatus OnStateChange(int state) override {
        states.push_back(state);
        return state == failingState ? kRefused : kStreamOk;
    }
    void OnFormatChange(StreamFormat format) override { changes.push_back(format); }

    // No state has this value, so by default no change of state fails.
    int failingState = -1;
    std::vector<int> states;
    Formats changes;
};

struct Consumer final : CStreamingSink {
    explicit Consumer(CStreamingSource& source) : CStreamingSink(source) {}
    StreamStatus SetState(int state) override {
        states.push_back(state);
        return answer;
    }
    StreamStatus SetFormat(const StreamFormat& format) override {
        told.push_back(format);
        return answer;
    }

    StreamStatus answer = kStreamOk;
    std::vector<int> states;
    Formats told;
};

// The members are built in this order because the plug attaches to the producer and the consumer
// to the plug. They are destroyed in reverse.
struct Stream {
    Producer producer{kInitial};
    Plug plug{producer};
    Consumer consumer{plug};
};

TEST(Plug, AttachesWithTheNearestFormatThatItsSourceAccepts) {
    Producer producer(kTooHigh);
    // An optional lets the test end the life of each plug at a chosen moment.
    std::optional<Plug> first(std::in_place, producer);
    EXPECT_EQ(first->sourceFormat(), kHighest);

    producer.answer = kRefused;
    std::optional<Plug> second(std::in_place, producer);
    // A refusal does not stop the plug from attaching; it keeps the format of the source as it is.
    EXPECT_EQ(second->sourceFormat(), kTooHigh);

    // The second plug has taken the place of the first, so the end of the first must not detach
    // it.
    first.reset();
    EXPECT_EQ(producer.downstream(), &*second);
    second.reset();
    EXPECT_EQ(producer.downstream(), nullptr);
}

TEST(Plug, SettlesFormatsWithBothNeighbours) {
    struct Case {
        StreamStatus (CPlug::*call)(const StreamFormat&);
        StreamFormat format;
        StreamStatus producerAnswer, consumerAnswer, result;
        bool changes;
        // These are the formats that the producer was asked for and the consumer was told of, in
        // order.
        Formats asked, told;
    };
    constexpr auto kSet = &CPlug::SetFormat;
    constexpr auto kNegotiate = &CPlug::NegotiateFormat;
    constexpr StreamFormat kMasked{44100, kSampleTypeFloat, 2, kMaskStereo};
    // SetFormat with kTooHigh reports kStreamNotSupported even when both neighbours settle on
    // kHighest. If the consumer then refuses, the producer is asked for kInitial again, hence two
    // entries. NegotiateFormat with kTooHigh goes the other way round: the consumer is told first,
    // and gets kInitial back if the producer refuses.
    const Case cases[] = {
        {kSet, kInitial, 0, 0, kStreamOk, false, {}, {}},
        {kSet, kHighest, 0, 0, kStreamOk, true, {}, {kHighest}},
        {kSet, kHighest, 0, kRefused, kRefused, false, {}, {kHighest}},
        {kSet, kMasked, 0, 0, kStreamNotSupported, false, {}, {}},
        {kSet, kTooHigh, 0, 0, kStreamNotSupported, true, {kHighest}, {kHighest}},
        {kSet, kTooHigh, kRefused, 0, kStreamNotSupported, false, {kHighest}, {}},
        {kSet, kTooHigh, 0, kRefused, kStreamNotSupported, false, {kHighest, kInitial}, {kHighest}},
        {kNegotiate, kInitial, 0, 0, kStreamOk, false, {}, {}},
        {kNegotiate, kHighest, 0, 0, kStreamOk, true, {kHighest}, {}},
        {kNegotiate, kHighest, kRefused, 0, kRefused, false, {kHighest}, {}},
        {kNegotiate, kMasked, 0, 0, kStreamNotSupported, false, {}, {}},
        {kNegotiate, kTooHigh, 0, 0, kStreamOk, true, {kHighest}, {kHighest}},
        {kNegotiate, kTooHigh, 0, kRefused, kRefused, false, {}, {kHighest}},
        {kNegotiate, kTooHigh, kRefused, 0, kRefused, false, {kHighest}, {kHighest, kInitial}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        Stream s;
        // The answers are set only after the stream is built, so that attaching itself is never
        // refused.
        s.producer.answer = c.producerAnswer;
        s.consumer.answer = c.consumerAnswer;
        EXPECT_EQ((s.plug.*c.call)(c.format), c.result);
        EXPECT_EQ(s.producer.asked, c.asked);
        EXPECT_EQ(s.consumer.told, c.told);
        EXPECT_EQ(s.plug.changes, c.changes ? Formats{kHighest} : Formats{});
        // Both sides of the plug must end with the same format, the new one or the old one, never
        // one of each.
        EXPECT_THAT((Formats{s.plug.sinkFormat(), s.plug.sourceFormat()}),
                    Each(c.changes ? kHighest : kInitial));
    }
}

TEST(Plug, WalksThroughTheStatesAndBackOnAFailure) {
    Stream s;
    s.plug.failingState = kStreamPaused;
    EXPECT_EQ(s.plug.SetState(kStreamRunning), kRefused);
    // State 2 fails on the way up to 3, so the plug goes back through 1 to 0. The exchange also
    // empties the log for the next walk.
    EXPECT_THAT(std::exchange(s.plug.states, {}), ElementsAre(1, 2, 1, 0));

    s.plug.failingState = -1;
    s.consumer.states.clear();
    EXPECT_EQ(s.plug.SetState(kStreamRunning), kStreamOk);
    EXPECT_THAT(s.plug.states, ElementsAre(1, 2, 3));
    EXPECT_EQ(s.consumer.states, s.plug.states);

    s.consumer.answer = kRefused;
    EXPECT_EQ(s.plug.SetState(kStreamStopped), kRefused);
    // The consumer refuses the change, so the plug stays in the state it had.
    EXPECT_EQ(s.plug.state(), kStreamRunning);

    // Nothing reads from this plug, so it must fail before it enters a state.
    Plug unread(s.producer);
    EXPECT_EQ(unread.SetState(kStreamRunning), kStreamUnsuccessful);
    EXPECT_THAT(unread.states, IsEmpty());
}

TEST(DummySource, CopiesTheChannelsOfItsFormatOnlyWhenItHasData) {
    struct Case {
        bool hasData;
        uint32_t channels, mask;
        Signal expected;
    };
    // With one frame, each slot holds one sample, numbered 1 to 4. A mask of 0 fills the slots
    // from the front, the mono mask picks the third slot, and a channel count of 0 copies nothing
    // whatever the mask says.
    for (const Case& c : {Case{false, 2, kMaskStereo, {0, 0, 0, 0}}, Case{true, 2, 0, {1, 2, 0, 0}},
                          Case{true, 1, kMaskMono, {0, 0, 3, 0}}, Case{true, 0, kMaskStereo, {0, 0, 0, 0}}}) {
        Signal stored = ramp(4), delivered(4);
        _AUDIOBUFFER data, request{.frames = 1};
        for (size_t slot = 0; slot < stored.size(); ++slot) {
            data.channels[slot] = &stored[slot];
            request.channels[slot] = &delivered[slot];
        }
        CDummySource source;
        source.NegotiateFormat({48000, kSampleTypeFloat, c.channels, c.mask});
        if (c.hasData)
            source.setData(data);
        EXPECT_EQ(source.Read(request), kStreamOk);
        EXPECT_EQ(delivered, c.expected);
    }
}

TEST(AudioBuffer, ChannelsAreAlignedPaddedAndSilent) {
    CAudioBuffer<float> buffer;
    ASSERT_TRUE(buffer.allocate(10));
    EXPECT_EQ(buffer.frames, 10u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.channels[0]) % 16, 0u);
    // Ten frames are padded to twelve, a multiple of the four floats in 16 bytes, so each channel
    // starts aligned and 12 samples after the one before.
    EXPECT_EQ(buffer.channels[kTopCentre], buffer.channels[0] + 12 * kTopCentre);
    EXPECT_THAT(std::span(buffer.channels[0], 12 * kSpeakerSlots), Each(0.0f));
}

}  // namespace
}  // namespace qvapo::test
