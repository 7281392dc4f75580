#include "Effects/VoiceCapture/AsrcEfxMod.h"
#include "Effects/VoiceCapture/Microphone.h"
#include "Support/Distortion.h"
#include "Support/SourceModule.h"

namespace qvapo::test {
namespace {

const Settings kBeamOn{{kBeamFormingEnableKey, true}};
const std::vector<ModuleId> kSection{EFXMOD_ASRC_IN, EFXMOD_FIXED_SR_16K, EFXNODE_ORIM_MICBEAM,
                                     EFXMOD_ASRC_OUT, EFXMOD_SILENCE_ON_FAILURE};

Audio leftTone(double hz, uint32_t rate, double seconds) {
    return {sine(hz, rate, framesIn(seconds, rate), 0.2), Signal(framesIn(seconds, rate))};
}

/// The level of the quietest 2 ms after the start, relative to the whole.
double deepestDipDb(Samples x, double fromSeconds, uint32_t rate) {
    const Samples rest = x.subspan(framesIn(fromSeconds, rate));
    const size_t window = framesIn(0.002, rate);
    double lowest = rms(rest);
    for (size_t at = 0; at + window <= rest.size(); at += window / 2)
        lowest = std::min(lowest, rms(rest.subspan(at, window)));
    return toDb(lowest / rms(rest));
}

TEST(VoiceSection, CarriesAToneThrough16kHzWithoutAGap) {
    Chain chain(kSection, stereo(48000), kBeamOn);
    const Audio output = chain.process(leftTone(1000, 48000, 30));
    EXPECT_EQ(output[0], output[1]);
    EXPECT_GT(deepestDipDb(output[0], 0.2, 48000), -0.5);

    const Signal end = tail(output[0], 24000);
    EXPECT_NEAR(toneDb(end, 1000, 48000) - toDb(0.2), -0.6, 0.5);
    EXPECT_LT(distortionAndNoiseDb(end, 1000, 48000), -40);
}

// 11025 Hz lies below the section's rate, so there the converters vary how often they pull.
TEST(VoiceSection, KeepsThePitchAtOtherFormats) {
    for (const Format format :
         {stereo(11025), stereo(32000), stereo(44100), stereo(192000), unmasked(2, 48000)}) {
        const uint32_t rate = format.sampleRate;
        Chain chain(kSection, format, kBeamOn);
        const Signal output = chain.process(leftTone(1000, rate, 3))[1];
        EXPECT_NEAR(toneDb(tail(output, rate / 4), 1000, rate) - toDb(0.2), -1.3, 1.3) << rate;
        EXPECT_GT(deepestDipDb(output, 1, rate), -1) << rate;
    }
}

// Between the converters, two pulls in three bring nothing, which must not advance any module's state.
TEST(VoiceSection, SpectralModulesTouchNothingWhileAPullIsPending) {
    Chain chain({EFXMOD_ASRC_IN, EFXMOD_FIXED_SR_16K, EFXMOD_STFT, EFXNODE_ORIM_MICBEAMPLUS, EFXMOD_ISTFT,
                 EFXMOD_ASRC_OUT, EFXMOD_SILENCE_ON_FAILURE},
                stereo(48000), kBeamOn);
    const Signal tone = sine(1010, 48000, 3 * 48000, 0.2);
    const Signal output = chain.process({tone, tone})[0];
    EXPECT_GT(deepestDipDb(output, 1, 48000), -0.5);
    EXPECT_LT(distortionAndNoiseDb(tail(output, 24000), 1010, 48000), -40);
}

TEST(VoiceSection, FollowsTheSwitchOnlyAtLock) {
    const Audio input = leftTone(12000, 48000, 0.3);  // which 16 kHz cannot carry
    Chain chain(kSection, stereo(48000));
    const auto converts = [&] { return rmsDb(tail(chain.process(input)[0], 4800)) < -70; };
    EXPECT_EQ(chain.processAligned(input), input);

    for (const bool on : {true, false, true}) {
        chain.set(kBeamFormingEnableKey, on);
        EXPECT_EQ(converts(), !on);
        chain.relock();
        EXPECT_EQ(converts(), on);
    }
}

TEST(AsrcModule, OffersAndTakesOnlyWhatItCanConvert) {
    const auto module = makeCom<CAsrcEfxMod>(CAsrcEfxMod::Mode::IntoSection);
    const auto ratesFor = [&](const EfxFormat& proposed) {
        FormatList list;
        std::vector<uint32_t> rates;
        const HRESULT result = module->GetSupportedOutputFormats(proposed, list);
        for (const EfxFormat& format : list.formats) {
            if (format.channelMask != 0)
                rates.push_back(format.sampleRate);
        }
        EXPECT_EQ(result, rates.empty() ? E_FAIL : S_OK);
        return rates;
    };
    using Rates = std::vector<uint32_t>;
    EXPECT_EQ(ratesFor({48000}),
              (Rates{8000, 11025, 16000, 22050, 32000, 44100, 88200, 96000, 192000, 48000}));
    EXPECT_EQ(ratesFor({24000}), Rates{24000});
    EXPECT_EQ(ratesFor({176400}), Rates{});
    EXPECT_EQ(ratesFor({.sampleRate = 48000, .interleaved = true}), Rates{});

    EXPECT_EQ(module->SetFormats({48000}, {16000}), S_OK);
    EXPECT_EQ(module->SetFormats({24000}, {24000}), S_OK);
    EXPECT_EQ(module->SetFormats({48000}, {24000}), E_FAIL);
    EXPECT_EQ(module->SetFormats({48000}, {16000, 1, kMaskMono}), E_FAIL);
}

TEST(AsrcModule, PullsOrDeliversAtThePaceOfItsRates) {
    using enum CAsrcEfxMod::Mode;
    struct Case {
        CAsrcEfxMod::Mode mode;
        uint32_t from, to;
        HRESULT upstream;
        size_t pulls, blocks;
        HRESULT failure;
    };
    for (const Case& c : {Case{IntoSection, 48000, 16000, S_OK, 30, 10, E_PENDING},
                          {IntoSection, 16000, 32000, S_OK, 15, 30},
                          {OutOfSection, 48000, 16000, S_OK, 90, 30},
                          {OutOfSection, 48000, 16000, E_PENDING, 30, 0, E_FAIL},
                          {OutOfSection, 16000, 48000, E_FAIL, 30, 0, E_PENDING},
                          {None, 48000, 16000, S_OK, 0, 0, E_FAIL}}) {
        const auto source = makeCom<SourceModule>(noiseAudio(2, 90 * 512), c.upstream);
        const LockedModule module(makeCom<CAsrcEfxMod>(c.mode), source, {c.from}, {c.to}, 512);
        WorkBuffer memory({}, {.frames = 512});
        size_t blocks = 0;
        for (int call = 0; call < 30; ++call) {
            const HRESULT result = module->Process(512, memory.descriptor());
            EXPECT_TRUE(result == S_OK || result == c.failure);
            EXPECT_EQ(memory.descriptor().frames, result == S_OK ? 512u : 0u);
            blocks += result == S_OK;
        }
        EXPECT_EQ(source->pulls, c.pulls) << c.from << " to " << c.to;
        EXPECT_EQ(blocks, c.blocks) << c.from << " to " << c.to;
    }
}

}  // namespace
}  // namespace qvapo::test
