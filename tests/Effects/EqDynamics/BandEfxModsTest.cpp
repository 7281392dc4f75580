/*
 * Checks that splitting audio into frequency bands and combining them again changes neither the
 * level nor the channel of a tone. Some tests run the pair in a whole chain, others link the
 * modules by hand, so that a pull on the combiner reaches the splitter and then the source. The
 * main planes carry the lowest band at 48 kHz, while the upper bands travel beside them to the
 * combiner. Rates that are not split must come through bit for bit.
 */
#include "Effects/EqDynamics/BandEfxMods.h"

#include <gtest/gtest.h>

#include "Module/Keys/EqDynamicsKeys.h"
#include "Support/Chain/Chain.h"
#include "Support/SourceModule.h"

namespace qvapo::test {
namespace {

const std::vector<ModuleId> kSection{EFXNODE_ORIM_BANDSPLIT, EFXNODE_ORIM_BANDCOMBINE};

TEST(BandSection, KeepsTheLevelOfEveryToneWhateverItsSwitchesSay) {
    struct Case {
        uint32_t rate;
        int topHz;
        double toleranceDb;
    };
    for (const auto [rate, topHz, toleranceDb] : {Case{88200, 40000, 0.02}, Case{96000, 40000, 0.02},
                                                  Case{176400, 20000, 0.05}, Case{192000, 20000, 0.05}}) {
        Chain chain(kSection, stereo(rate),
                    {{QVPKEY_ORIM_BandSplit_Enable, false}, {QVPKEY_ORIM_BandCombine_Enable, false}});
        const Signal response = chain.impulseResponse(2048, 1)[1];
        // A level of 0 dB would also hold if the audio were passed on untouched. The lower peak
        // proves that the bands were split although both switches are off.
        EXPECT_LT(peak(response), 0.9) << "an all-pass spreads an impulse";
        for (int hz = 1000; hz <= topHz; hz += 1000)
            EXPECT_NEAR(responseDbAt(response, hz, rate), 0.0, toleranceDb) << hz << " of " << rate;
    }
}

TEST(BandSection, PassesAudioOnExactlyWhereItDoesNotSplit) {
    // At 44100, 48000, 64000 and 144000 Hz nothing is split even with the high band on; at 96000
    // and 192000 Hz it takes the switch to prevent it.
    for (const auto& [rate, highBand] : {std::pair{44100u, true},
                                         {48000, true},
                                         {64000, true},
                                         {144000, true},
                                         {96000, false},
                                         {192000, false}}) {
        Chain chain(kSection, stereo(rate), {{QVPKEY_High_Band_Process_Enabled, highBand}});
        const Audio input = noiseAudio(2, 6000);
        EXPECT_EQ(chain.processAligned(input), input) << rate;
    }
}

/// What comes out of a module's main planes when it is pulled once.
Audio pullOnce(const LockedModule& module, const EfxFormat& format, uint32_t frames) {
    WorkBuffer buffer(format, {.frames = frames});
    EXPECT_EQ(module->Process(frames, buffer.descriptor()), S_OK);
    EXPECT_EQ(buffer.descriptor().frames, frames);
    Audio audio;
    // The samples are copied out because the buffer ends with this function.
    forEachChannel(buffer.descriptor(), [&](size_t, float* x) { audio.emplace_back(x, x + frames); });
    return audio;
}

TEST(BandSection, LosesNoChannelOfAnyLayout) {
    constexpr uint32_t kFrames = 4096;
    for (const uint32_t rate : {96000, 192000}) {
        for (const uint32_t mask : {0x4, 0x2, 0x637, 0xFF, 0x70F, 0x60F}) {
            const EfxFormat format{rate, CountChannels(mask), mask};
            // Each channel has a tone of its own, from 35000 Hz down to 3500 Hz for the eighth, so
            // a lost or swapped channel shows. Tones above 24000 Hz travel in the upper bands and
            // the others in the main one.
            const auto hzOf = [](size_t c) { return 35000.0 - 4500.0 * static_cast<double>(c); };
            Audio input;
            for (size_t c = 0; c < format.channelCount; ++c)
                input.push_back(sine(hzOf(c), rate, kFrames));

            const ComPtr<IAPOEfxMod> splitter = makeCom<CBandSplitEfxMod>();
            // The split is named although it is not used again, so that it lives through the pull
            // on the combiner.
            const LockedModule split(splitter, makeCom<SourceModule>(input), format, format, kFrames);
            const LockedModule combine(makeCom<CBandCombineEfxMod>(), splitter, format, format, kFrames);
            const Audio output = pullOnce(combine, format, kFrames);
            for (size_t c = 0; c < format.channelCount; ++c)
                EXPECT_NEAR(toneDb(output[c], hzOf(c), rate), 0.0, 0.1) << rate << " " << mask << " " << c;
        }
    }
}

TEST(BandSplit, LeavesOnlyTheLowestBandInTheMainPlanes) {
    constexpr uint32_t kFrames = 2048;
    for (const uint32_t rate : {96000, 192000}) {
        const EfxFormat format{.sampleRate = rate};
        // The main planes come out at 48 kHz, so 2048 frames need 4096 input frames at 96 kHz and
        // 8192 at 192 kHz.
        const size_t inputFrames = size_t{kFrames} * rate / 48000;
        const Audio input{sine(30000, rate, inputFrames), sine(5000, rate, inputFrames)};
        const LockedModule split(makeCom<CBandSplitEfxMod>(), makeCom<SourceModule>(input), format, format,
                                 kFrames);
        EXPECT_EQ(split->CalcInputFrames(kFrames), inputFrames);
        const Audio lowest = pullOnce(split, format, kFrames);
        // A tone of 30000 Hz lies above the lowest band, so it must vanish there instead of
        // folding down. Only the last 1024 samples count, after the filters have filled.
        EXPECT_LT(toDb(peak(tail(lowest[0], 1024))), -90.0) << rate;
        EXPECT_NEAR(toneDb(lowest[1], 5000, 48000), 0.0, 0.02) << rate;
    }
}

TEST(BandSection, ReturnsAnUpstreamFailureAndCountsNoFrames) {
    const EfxFormat format{.sampleRate = 96000};
    const ComPtr<IAPOEfxMod> splitter = makeCom<CBandSplitEfxMod>();
    const LockedModule split(splitter, makeCom<SourceModule>(noiseAudio(2, 256), E_POINTER), format, format,
                             256);
    const LockedModule combine(makeCom<CBandCombineEfxMod>(), splitter, format, format, 256);
    WorkBuffer buffer(format, {.frames = 256});
    // The failure starts in the source and must pass through both modules unchanged, leaving a
    // frame count of zero and a silent buffer.
    EXPECT_EQ(combine->Process(256, buffer.descriptor()), E_POINTER);
    EXPECT_EQ(buffer.descriptor().frames, 0u);
    EXPECT_EQ(peak(buffer.samples()), 0.0);
}

}  // namespace
}  // namespace qvapo::test
