#include <gmock/gmock.h>

#include "Effects/Utility/BufferingMod.h"
#include "Support/SourceModule.h"

namespace qvapo::test {
namespace {

/// Leaves the audio as it is, and notes the calls that it gets.
class BlockModule final : public CBaseAPOEfxMod {
public:
    explicit BlockModule(uint32_t block) : CBaseAPOEfxMod({.blockSize = block}) {}

    HRESULT SetFormats(EfxFormat in, EfxFormat out) override {
        return in.sampleRate == out.sampleRate ? storeFormats(in, out) : E_INVALIDARG;
    }
    HRESULT Process(uint32_t frames, EfxBuffer& buffer) override {
        calls.push_back(frames);
        return pull(frames, buffer) == S_OK ? result : E_FAIL;
    }

    uint32_t designRate() const { return planeRate(); }

    std::vector<uint32_t> calls;
    HRESULT result = S_OK;
};

ComPtr<CBufferingMod> wrap(const ComPtr<BlockModule>& inner) {
    const auto wrapper = makeCom<CBufferingMod>();
    wrapper->SetInnerModule(inner);
    return wrapper;
}

constexpr EfxFormat kStereo{48000, 2, kMaskStereo};

TEST(Buffering, DelaysByOneBlockUnlessTheBlockDividesTheFrameCount) {
    struct Case {
        bool interleaved;
        uint32_t frameCount, callFrames, innerCall, delay;
    };
    for (const Case& c : {Case{false, 480, 480, 256, 256},
                          {true, 480, 480, 256, 256},
                          {false, 480, 100, 256, 256},
                          {true, 100, 33, 256, 256},
                          {false, 512, 512, 512, 0}}) {
        SCOPED_TRACE(testing::Message() << c.interleaved << ' ' << c.frameCount << ' ' << c.callFrames);
        const auto inner = makeCom<BlockModule>(256);
        const EfxFormat format{48000, 2, kMaskStereo, c.interleaved};
        const LockedModule module(wrap(inner), makeCom<SourceModule>(), format, format, c.frameCount);

        const size_t stride = c.interleaved ? 2 : 1, step = stride * c.callFrames;
        const Audio input = noiseAudio(2 / stride, 100 * step);
        Audio audio = input;
        for (size_t at = 0; at < audio[0].size(); at += step) {
            EfxBuffer buffer;
            for (size_t lane = 0; lane < audio.size(); ++lane)
                buffer.data[lane] = &audio[lane][at];
            ASSERT_EQ(module->Process(c.callFrames, buffer), S_OK);
        }
        for (size_t lane = 0; lane < audio.size(); ++lane)
            EXPECT_EQ(audio[lane], delayed(input[lane], stride * c.delay));
        EXPECT_THAT(inner->calls, testing::Each(c.innerCall));
        EXPECT_EQ(module->GetLatency(), 0u);
    }
}

TEST(Buffering, TakesInMoreChannelsThanItDeliversAndStartsAfreshAtEachLock) {
    const Audio input = noiseAudio(6, 960);
    const LockedModule module(wrap(makeCom<BlockModule>(256)), makeCom<SourceModule>(input),
                              {48000, 6, kMask5Point1}, kStereo, 480);
    for (const size_t first : {0, 480}) {
        WorkBuffer out(kStereo, {.frames = 480});
        ASSERT_EQ(module->Process(480, out.descriptor()), S_OK);
        EXPECT_EQ(out.descriptor().frames, 480u);
        for (size_t c = 0; c < 2; ++c)
            EXPECT_EQ(slice(out.samples(), 480 * c, 480), delayed(slice(input[c], first, 480), 256));
        module->SetState(ModuleState::Released);
        EXPECT_EQ(module->Process(480, out.descriptor()), E_FAIL);
        module->SetState(ModuleState::Prepare);
    }
}

TEST(Buffering, ReportsFailures) {
    EXPECT_EQ(makeCom<CBufferingMod>()->SetFormats(kStereo, kStereo), E_FAIL);
    EXPECT_EQ(wrap(makeCom<BlockModule>(0))->SetFormats(kStereo, kStereo), E_FAIL);
    EXPECT_EQ(wrap(makeCom<BlockModule>(256))->SetFormats(kStereo, {44100}), E_INVALIDARG);

    const auto inner = makeCom<BlockModule>(256);
    const LockedModule module(wrap(inner), makeCom<SourceModule>(), kStereo, kStereo, 480);
    WorkBuffer out(kStereo, {.frames = 1000});
    EXPECT_EQ(module->Process(1000, out.descriptor()), E_FAIL);
    inner->result = S_FALSE;
    EXPECT_EQ(module->Process(480, out.descriptor()), E_FAIL);
}

TEST(Buffering, TellsTheInnerModuleTheRateOfThePlanesThatReachIt) {
    /// Delivers a stream's lowest band at half its rate, as a band split does.
    struct HalfRateSource final : CBaseAPOEfxMod {
        HRESULT Process(uint32_t, EfxBuffer&) override { return S_OK; }
        uint32_t GetOutputPlaneRate() override { return 48000; }
    };
    const EfxFormat format{96000, 2, kMaskStereo};
    const auto inner = makeCom<BlockModule>(256);
    const auto module = wrap(inner);
    const LockedModule locked(module, makeCom<HalfRateSource>(), format, format, 960);
    EXPECT_EQ(inner->designRate(), 48000u);
    EXPECT_EQ(module->GetOutputPlaneRate(), 48000u);
}

}  // namespace
}  // namespace qvapo::test
