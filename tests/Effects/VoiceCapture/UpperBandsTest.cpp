#include "Container/Chain/EffectFactory.h"
#include "Effects/VoiceCapture/Microphone.h"
#include "Module/BaseEfxMod.h"
#include "Module/VirtualPropertyManager.h"

namespace qvapo::test {
namespace {

constexpr uint32_t kFrames = 1024;

/// Stands for a band splitter: puts ones into the first upper band of every channel.
class BandSource final : public CBaseAPOEfxMod {
    HRESULT Process(uint32_t frames, EfxBuffer& buffer) override {
        FillChannels(buffer.band[0], frames, 1);
        buffer.frames += frames;
        return S_OK;
    }
};

/// The peak of each channel's first upper band behind these modules, at 96 kHz.
Signal upperBandPeaks(const std::vector<ModuleId>& ids, uint32_t mask, const PROPERTYKEY& switchedOn) {
    const EfxFormat format{96000, CountChannels(mask), mask};
    const auto properties = makeCom<VirtualPropertyManager>();
    properties->setProperty(switchedOn, PropVariant(true));
    std::vector<ComPtr<IAPOEfxMod>> modules{makeCom<BandSource>()};
    for (const ModuleId id : ids) {
        const auto module = CreateEffectModule(id, nullptr);
        module->Initialize(properties.get());
        module->SetSourceModule(modules.back().get());
        module->SetFormats(format, format);
        module->SetFrameCount(kFrames);
        module->SetState(ModuleState::Prepare);
        modules.push_back(module);
    }

    WorkBuffer output(format, {.frames = kFrames, .bandFrames = kFrames});
    EXPECT_EQ(modules.back()->Process(kFrames, output.descriptor()), S_OK);
    for (const auto& module : modules)
        module->Uninitialize();

    Signal peaks;
    for (const float* band : output.descriptor().band[0])
        if (band)
            peaks.push_back(peak({band, kFrames}));
    return peaks;
}

TEST(UpperBands, AreSilencedInJustTheChannelsThatANoiseReducerCleans) {
    const std::vector<ModuleId> spectral{EFXMOD_STFT, EFXNODE_ORIM_NOISEREDUCTION, EFXMOD_ISTFT};
    EXPECT_EQ(upperBandPeaks(spectral, kMaskQuad, kNoiseReductionEnableKey), (Signal{0, 0, 1, 1}));
    EXPECT_EQ(upperBandPeaks(spectral, kMaskMono, kNoiseReductionEnableKey), Signal{0});
    EXPECT_EQ(upperBandPeaks(spectral, kMaskMono, kBeamFormingEnableKey), Signal{1});
    EXPECT_EQ(upperBandPeaks(spectral, kMaskStereo, kKeyClickEnableKey), (Signal{1, 1}));

    const std::vector<ModuleId> timeDomain{EFXNODE_ORIM_TDNOISEREDUCTION};
    EXPECT_EQ(upperBandPeaks(timeDomain, kMaskQuad, QVPKEY_ORIM_TDNoiseReduction_Enable), Signal(4));
    EXPECT_EQ(upperBandPeaks(timeDomain, kMaskMono, QVPKEY_ORIM_TDNoiseReduction_Enable), Signal{0});
}

}  // namespace
}  // namespace qvapo::test
