#include <gtest/gtest.h>

#include "DSP/Primitives/SampleRingBuffer.h"
#include "Effects/VoiceEffects/PluginGraph/AudioPlugin.h"
#include "Support/Meters.h"

namespace qvapo::test {
namespace {

using enum PluginStatus;

/// Writes what happens to it into a log, and answers as it is told.
class Probe final : public CAudioPlugin {
public:
    Probe(SharedServices shared, std::string_view label, std::string& log, uint16_t channels = 2)
        : CAudioPlugin(std::move(shared), label, 1, Domain::Time, 1, Domain::Time), log_(log) {
        output().format().SetChannelCount(channels);
        output().format().SetBlockFrames(2);
    }

    using CAudioPlugin::CopyInputToOutput;
    using CAudioPlugin::input;
    using CAudioPlugin::output;

    PluginStatus answer = Ok;

private:
    PluginStatus Process() override {
        log_ += name();
        return answer;
    }
    void OnReset() override { log_ += '-' + name(); }
    void OnMessage(const CAudioMessage&, const CAudioMessageSink*) override { log_ += name(); }

    std::string& log_;
};

struct PluginGraph : testing::Test {
    std::string takeLog() { return std::exchange(log, {}); }

    SharedServices services = std::make_shared<GraphServices>();
    std::string log;
    Probe a{services, "a", log}, b{services, "b", log}, c{services, "c", log, 1};
};

TEST_F(PluginGraph, RunsAndResetsTravelOnceAroundACycle) {
    a.Connect(0, b, 0);
    b.Connect(0, c, 0);
    c.Connect(0, a, 0);
    EXPECT_EQ(a.Step(false), Blocked);
    c.output().PublishFrame();
    EXPECT_EQ(a.Step(false), Ok);
    EXPECT_EQ(takeLog(), "abc");
    EXPECT_EQ(a.Step(true), Ok);
    EXPECT_EQ(takeLog(), "");
    a.RequestReset();
    EXPECT_EQ(a.Run(), Blocked);
    EXPECT_EQ(takeLog(), "-a-b-c");
}

TEST_F(PluginGraph, TheStatusOfProcessDecidesWhatHappensToTheFrames) {
    a.Connect(0, b, 0);
    for (const auto& [answer, result, consumed, published] : {std::tuple{Ok, Ok, true, true},
                                                              {NoOutput, Ok, true, false},
                                                              {InputKept, Ok, false, true},
                                                              {NothingDone, NothingDone, false, false},
                                                              {PortsHandled, Ok, false, false}}) {
        a.Reset();
        a.output().PublishFrame();
        b.answer = answer;
        EXPECT_EQ(b.Run(), result);
        EXPECT_EQ(b.input().IsWaiting(), consumed);
        EXPECT_EQ(b.output().IsPublished(), published);
        EXPECT_EQ(b.output().frame() != nullptr, published || answer == PortsHandled);
    }
}

TEST_F(PluginGraph, AnInputHasOneOutputAndLeavesItWhenItGoes) {
    EXPECT_EQ(a.Connect(1, b, 0), NoSuchOutput);
    EXPECT_EQ(a.Connect(0, b, 1), NoSuchInput);
    b.SetInputPortCount(2, Domain::Frequency);
    EXPECT_EQ(a.Connect(0, b, 1), DomainMismatch);
    EXPECT_EQ(a.Disconnect(0, b, 0), NotConnectedThere);
    EXPECT_EQ(a.Connect(0, b, 0), Ok);
    EXPECT_EQ(a.Connect(0, b, 0), AlreadyConnected);
    EXPECT_EQ(c.Connect(0, b, 0), Ok);
    EXPECT_EQ(a.output().GetInputCount(), 0u);
    EXPECT_EQ(c.ConnectExclusive(0, a, 0), Ok);
    EXPECT_EQ(b.input().UpdateFormat(), Unconnected);
    {
        Probe passing(services, "d", log);
        c.Connect(0, passing, 0);
        passing.Connect(0, b, 0);
    }
    EXPECT_EQ(c.output().GetInputCount(), 1u);
    EXPECT_EQ(b.input().UpdateFormat(), Unconnected);
    c.DisconnectOutputs(&a);
    EXPECT_EQ(c.output().GetInput(0), nullptr);
}

TEST_F(PluginGraph, AFrameServesEveryInputBeforeItIsReleased) {
    a.Connect(0, b, 0);
    a.Connect(0, c, 0);
    for (Probe* probe : {&a, &b, &c}) {
        probe->UpdateFormats();
        probe->output().AcquireFrame();
    }
    CSampleRingBuffer perChannel, interleaved;
    perChannel.Resize(2, 2);
    interleaved.Resize(1, 4);
    std::ranges::copy(ramp(4), a.output().GetChannelData(0));
    a.output().PublishFrame();

    EXPECT_FALSE(c.CopyInputToOutput(0, 0, false));
    EXPECT_TRUE(c.CopyInputToOutput(0, 0, true));
    EXPECT_EQ(slice({c.output().GetChannelData(0), 2}, 0, 2), (Signal{3, 7}));

    EXPECT_EQ(b.input().DrainToRing(perChannel), 4u);
    EXPECT_EQ(b.input().DrainToRing(interleaved), 0u);
    EXPECT_EQ(c.input().DrainToRing(perChannel), 0u);  // full
    EXPECT_TRUE(a.output().IsBusy());
    EXPECT_EQ(c.input().DrainToRing(interleaved), 4u);
    EXPECT_EQ(a.output().frame(), nullptr);
    EXPECT_EQ(perChannel.GetChannelBuffer(1)[1], 4);

    for (CSampleRingBuffer* ring : {&perChannel, &interleaved}) {
        b.output().DiscardFrame();
        b.output().AcquireFrame();
        std::fill_n(b.output().GetChannelData(0), 4, 0.0f);
        EXPECT_EQ(b.output().FillFromRing(*ring), 4u);
        EXPECT_EQ(slice({b.output().GetChannelData(0), 4}, 0, 4), ramp(4));
    }
}

TEST_F(PluginGraph, AnAttachedInputSeesTheFramesButHoldsNoneBack) {
    a.Connect(0, b, 0);
    b.Connect(0, c, 0);
    c.input().Attach(a.output());
    EXPECT_EQ(b.output().GetInputCount(), 0u);
    EXPECT_EQ(a.output().GetInputCount(), 1u);

    b.answer = InputKept;
    a.Run();
    EXPECT_EQ(takeLog(), "ab");
    ASSERT_NE(a.output().frame(), nullptr);
    EXPECT_EQ(c.input().frame(), a.output().frame());
    b.input().MarkConsumed(true);
    EXPECT_EQ(c.input().frame(), nullptr);

    EXPECT_EQ(a.Connect(0, c, 0), Ok);
    EXPECT_EQ(a.output().GetInput(1), &c.input());
}

TEST_F(PluginGraph, MessagesReachEachInterestedSinkOnce) {
    CMessageCenter& centre = services->messages;
    centre.Register(&a, 5);
    centre.Register(&b, 3);
    centre.Register(&c, 5);
    centre.Register(&c, 5);
    centre.Register(&a, 7);
    centre.Register(&a, kAnyMessage);
    centre.Unregister(&a, 5);
    for (const uint32_t id : {5, 7})
        centre.Dispatch({id, nullptr}, nullptr);
    EXPECT_EQ(takeLog(), "aca");
    centre.Unregister(&a, kAnyMessage);
    centre.Dispatch({3, nullptr}, nullptr);
    EXPECT_EQ(takeLog(), "b");
}

TEST_F(PluginGraph, ParametersBelongToTheirPluginAndPresetsSpanAll) {
    CUserParamManager& params = services->params;
    a.RegisterParam(1, 10, "x", {1, 2, 3});
    a.RegisterParam(1, 99, "x", {});
    b.RegisterParam(1, 20, "x", {});
    EXPECT_EQ(a.GetParamValue(1, true, false), 10);
    EXPECT_FALSE(a.HasChangedParams());
    EXPECT_TRUE(b.HasChangedParams());
    EXPECT_FALSE(a.SetParamValueNotify(2, 1));

    a.SetPluginId(77);
    EXPECT_TRUE(a.SetParamValueNotify(1, 11));
    EXPECT_TRUE(params.HasExternallyChangedParams(0));
    EXPECT_EQ(a.ReadParamValue(1), 11);
    EXPECT_TRUE(a.IsParamChanged(1) && !a.IsParamExternallyChanged(1));
    EXPECT_EQ(params.GetAttribute2(77, 1), 2);

    EXPECT_TRUE(params.StorePreset(3) && params.SetPresetValue(b.pluginId(), 1, 3, 21));
    EXPECT_EQ(params.GetPresetCount(), 4);
    for (const auto& [preset, sum] : {std::pair{0, 30}, {3, 32}, {-1, 32}, {20, 32}}) {
        params.SelectPreset(preset);
        EXPECT_EQ(a.ReadParamValue(1) + b.ReadParamValue(1), sum) << preset;
    }
    EXPECT_FALSE(params.SetPresetName("x", -1));
    EXPECT_TRUE(params.SetPresetName("robot", 19));
    EXPECT_STREQ(params.GetPresetName(19), "robot");
    params.RemoveOwner(77);
    EXPECT_EQ(a.ReadParamValue(1) + b.ReadParamValue(1), 21);
}

TEST(PortFormat, ACopyNotesOnlyWhatDiffers) {
    PortFormat source(Domain::Frequency), target(Domain::Frequency);
    EXPECT_EQ(target.CopyFrom(&source), NothingDone);
    source.SetSampleRate(8000);
    source.SetFftSize(512, 9);
    for (const int changes : {PortFormat::kRate | PortFormat::kFftSize, 0}) {
        EXPECT_EQ(target.CopyFrom(&source), Ok);
        EXPECT_EQ(target.changes, changes);
    }
}

TEST(FramePool, ReusesTheClosestFreeFrame) {
    CDataFrameAllocator pool;
    pool.CreateFrame(2, 4096);
    pool.CreateFrame(1, 4096);
    pool.CreateFrame(1, 2048);
    pool.CreateFrame(2, 2048);
    PortFormat format(Domain::Frequency);
    CDataFrame* frame = nullptr;
    EXPECT_EQ(pool.AllocFrame(frame, format, nullptr), CDataFrameAllocator::kNoFrame);
    format.SetChannelCount(1);
    format.SetFftSize(2048, 11);
    format.SetHalfSpectrumFlag(true);
    for (const uint16_t index : {2, 1, 0, 4})
        EXPECT_EQ(pool.AllocFrame(frame, format, nullptr), index);
    EXPECT_EQ(frame->halfSpectrum().size(), 1025u);
    pool.FreeFrame(frame);
    pool.PurgeFreeFrames();
    EXPECT_EQ(pool.frameCount(), 3u);
}

TEST(FramePool, CachesWindowsByLengthAndType) {
    CDataFrameAllocator pool;
    const std::pair<WindowType, Signal> windows[] = {
        {WindowType::RaisedCosine, {0.75, 1, 0.75, 0.25}},
        {WindowType::Gaussian, {0, 0.03104f, 1, 0.03104f}},
        {WindowType::Rectangular, {1, 1, 1, 1}},
        {WindowType::Hann, {0, 0.5, 1, 0.5, 0}},
        {WindowType::SquaredRaisedCosine, scaled(Signal{9, 16, 9, 1}, 1 / (4 * std::sqrt(35.0)))},
        {WindowType{7}, {0, 0, 0, 0}}};
    for (const auto& [type, values] : windows) {
        const uint16_t index = pool.GetWindow(values.size(), type);
        EXPECT_EQ(pool.GetWindow(values.size(), type), index);
        EXPECT_EQ(pool.GetWindowType(index), type);
        EXPECT_LT(maxDifference({pool.GetWindowData(index), values.size()}, values), 1e-5) << index;
    }
    EXPECT_EQ(pool.GetWindowData(kNoWindow), nullptr);
}

}  // namespace
}  // namespace qvapo::test
