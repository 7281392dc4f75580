/*
 * Checks the graphic, preset, parametric and per-ear equalisers through the response of a chain
 * that contains them. Settings are given when a chain is built or changed later, and the gain at
 * chosen frequencies shows which took effect, and whether at once, at a relock or on a change of
 * speaker mode. An equaliser that is off must return its input bit for bit, a stricter test than a
 * flat response. The reader of tuning files is also tested on its own text.
 */
#include <gtest/gtest.h>

#include "Effects/EqDynamics/GraphicEqPresets.h"
#include "Module/EffectTypes.h"
#include "Module/Keys/CommonKeys.h"
#include "Module/Keys/EqDynamicsKeys.h"
#include "Module/Keys/SpatialKeys.h"
#include "Support/Chain/Chain.h"
#include "Support/TempFolder.h"

namespace qvapo::test {
namespace {

Key<float> graphicGain(uint32_t band) { return QVPKEY_ORIM_GraphicEQ_Gain.at<float>(band); }

const Settings kBoostAt1kHz{{QVPKEY_ORIM_GraphicEQ_Enable, true}, {graphicGain(5), 12.0f}};
// A band set to 12 dB reaches only this much at its centre, so it is the measured value that the
// tests compare with.
constexpr double kBoostDb = 11.26;

void expectBoostAt1kHz(Chain& chain) {
    for (const auto& [hz, db] : {std::pair{500, 0.55}, {1000, kBoostDb}, {2000, 0.56}})
        EXPECT_NEAR(chain.gainDbAt(hz), db, 0.02) << hz << " Hz";
}

void expectUntouched(Chain& chain) {
    // The chain settles first, so that a fade still under way does not count as a difference.
    chain.settle();
    const Audio input = noiseAudio(chain.formats().input.channels, 4800);
    EXPECT_EQ(chain.processAligned(input), input);
}

TEST(GraphicEq, BoostsOnlyTheChosenBandWhateverItsWidthAndAgainAfterARelock) {
    for (const ModuleId id : {EFXNODE_ORIM_GRAPHICEQ, EFXNODE_ORIM_GAMEEQ, EFXNODE_ORIM_OSTRA_GRAPHICEQ}) {
        Chain chain({id}, stereo(48000), kBoostAt1kHz);
        EXPECT_TRUE(chain.listsEffect(kEffectEqualizer));
        expectBoostAt1kHz(chain);
        // The width is accepted but has no effect on these modules, even after the relock.
        chain.set(QVPKEY_ORIM_GraphicEQ_Bandwidth.at<float>(5), 5000.0f);
        chain.relock();
        expectBoostAt1kHz(chain);
    }
}

TEST(GraphicEq, FollowsChangesWhileItRuns) {
    Chain chain({EFXNODE_ORIM_GRAPHICEQ}, stereo(48000), {{QVPKEY_ORIM_GraphicEQ_Enable, true}});
    const Audio input = noiseAudio(2, 4800, 0.1);
    // Switched on but flat, the equaliser still computes, so its output is only close to the input
    // and not equal to it.
    EXPECT_LT(maxDifference(chain.processAligned(input)[1], input[1]), 1e-6);

    chain.set({{graphicGain(5), 12.0f}, {QVPKEY_ORIM_GraphicEQ_PreampGain, -6.0f}});
    EXPECT_NEAR(chain.gainDbAt(1000), kBoostDb - 6, 0.05);
    // A gain of 49 dB is out of range and is ignored, so the band keeps its 12 dB.
    chain.set(graphicGain(5), 49.0f);
    EXPECT_NEAR(chain.gainDbAt(1000), kBoostDb - 6, 0.05);
    // The centre moves while the chain runs, without a relock, so the peak must now be nearer 1200
    // Hz.
    chain.set({{graphicGain(5), 12.0f}, {QVPKEY_ORIM_GraphicEQ_CenterFreq.at<float>(5), 1200.0f}});
    EXPECT_GT(chain.gainDbAt(1200), chain.gainDbAt(1000) + 1);

    chain.set(QVPKEY_ORIM_GraphicEQ_Enable, false);
    expectUntouched(chain);
}

TEST(GraphicEq, TakesTheChannelsOfTheLayoutAndSpeakerModeAtTheLock) {
    Chain chain({EFXNODE_ORIM_GRAPHICEQ}, layout(kMask5Point1, 48000), kBoostAt1kHz);
    chain.set(QVPKEY_ORIM_Speaker_Mode, kSpeakerModeStereo);
    // The change to stereo waits for the next lock, so the last channel is still boosted. After
    // the relock only the front channels are.
    EXPECT_NEAR(chain.gainDbAt(1000, 5, 5), kBoostDb, 0.05);
    chain.relock();
    EXPECT_NEAR(chain.gainDbAt(1000, 5, 5), 0.0, 0.01);
    EXPECT_NEAR(chain.gainDbAt(1000, 1, 1), kBoostDb, 0.05);
    chain.relock(mono(48000));
    EXPECT_NEAR(chain.gainDbAt(1000), kBoostDb, 0.05);
}

TEST(GraphicEq, HasAsManyBandsAsEachRateAllows) {
    // The highest band that fits the rate acts as a shelf: band 7 at 11025 Hz and band 8 at 22050
    // Hz. It must hold its full 6 dB almost up to half the rate.
    for (const auto& [rate, shelf] : {std::pair{11025u, 7u}, {22050, 8}}) {
        Chain chain(
            {EFXNODE_ORIM_GRAPHICEQ}, stereo(rate),
            {{QVPKEY_ORIM_GraphicEQ_Enable, true}, {graphicGain(shelf), 6.0f}, {graphicGain(9), -6.0f}});
        EXPECT_NEAR(chain.gainDbAt(0.49 * rate), 6.0, 0.1) << rate;
        // The gain of band 9 had no place at the low rate but was kept, and at 48 kHz that band
        // becomes the shelf.
        chain.relock(stereo(48000));
        EXPECT_NEAR(chain.gainDbAt(23500), -6.0, 0.1) << rate;
    }
}

TEST(GraphicEq, OnlyTheGameVariantTakesTheGameSet) {
    const Key<bool> selected = PKEY_QV_Spatial.at<bool>(0);
    // Value 15 raises 1 kHz as band 5 of the ordinary gains does, so the gains of this set start
    // at 10. Value 5 acts as its preamp gain.
    const Settings gameSet{
        {selected, true}, {PKEY_QV_Spatial.at<bool>(4), true}, {PKEY_QV_Spatial.at<float>(15), 12.0f}};
    Chain plain({EFXNODE_ORIM_GRAPHICEQ}, stereo(48000), gameSet);
    // The ordinary variant must ignore the set altogether, not just add nothing to the sound.
    expectUntouched(plain);

    Chain chain({EFXNODE_ORIM_OSTRA_GRAPHICEQ}, stereo(48000), gameSet);
    expectBoostAt1kHz(chain);
    chain.set(PKEY_QV_Spatial.at<float>(5), -6.0f);
    EXPECT_NEAR(chain.gainDbAt(1000), kBoostDb - 6, 0.05);
    chain.set(selected, false);
    expectUntouched(chain);
}

/// A block of a tuning file with `items` and then these gains, and no centres or widths.
std::string block(int rate, const std::string& items, float gain5) {
    // The rate line ends in a line feed alone and the gains in a carriage return and line feed, so
    // a reader has to take both.
    std::string text = "fs " + std::to_string(rate) + "\n" + items;
    for (int band = 0; band < 10; ++band)
        text += "Gain" + std::to_string(band) + " " + std::to_string(band == 5 ? gain5 : 0.0f) + "\r\n";
    return text;
}

TEST(PresetEq, TakesTheBlockOfTheRateWithoutASwitch) {
    const TempFolder folder;
    const auto file = folder.write("eq.txt", "OrimEQForTuning\r\n" + block(48000, "NumBands 10\r\n", 12));
    Chain chain({EFXMOD_PRESET_GRAPHICEQ}, stereo(44100), {{PKEY_QV_GraphicEQ_14, file.wstring().c_str()}});
    // The file has no block for 44100 Hz, so nothing happens until the relock at 48 kHz finds one.
    expectUntouched(chain);
    chain.relock(stereo(48000));
    expectBoostAt1kHz(chain);

    // The ordinary keys ask for a boost here. A missing file must not make the module fall back on
    // them.
    Settings missing = kBoostAt1kHz;
    missing.push_back({PKEY_QV_GraphicEQ_14, (folder / "none.txt").wstring().c_str()});
    Chain withoutFile({EFXMOD_PRESET_GRAPHICEQ}, stereo(48000), missing);
    expectUntouched(withoutFile);
}

TEST(PresetEq, ReadsTheKeysOfItsRateOnlyWhenHeadphonesComeOrGo) {
    // In a band section it works at the base rate, and takes that rate's keys as it takes its preset.
    const std::vector<ModuleId> alone{EFXMOD_PRESET_GRAPHICEQ};
    const std::vector<ModuleId> section{EFXNODE_ORIM_BANDSPLIT, EFXMOD_PRESET_GRAPHICEQ,
                                        EFXNODE_ORIM_BANDCOMBINE};
    struct Case {
        // A reference is enough because both lists outlive the loop.
        const std::vector<ModuleId>& modules;
        uint32_t rate;
        double preampDb;
    };
    for (const auto& [modules, rate, preampDb] :
         {Case{alone, 48000, 3.0}, {alone, 16000, -5.0}, {section, 96000, 3.0}}) {
        SCOPED_TRACE(testing::Message() << rate << " Hz");
        Chain chain(modules, stereo(rate), {{QVPKEY_ORIM_GraphicEQ_Enable, true}});
        // Element 0 of the key holds the gain for 48 kHz and element 1 the one for 16 kHz. The
        // ordinary preamp gain of 9 dB must not be heard in either case.
        chain.set({{QVPKEY_ORIM_GraphicEQ_PreampGain, 9.0f},
                   {PKEY_QV_GraphicEQ_7.at<float>(0), 3.0f},
                   {PKEY_QV_GraphicEQ_7.at<float>(1), -5.0f},
                   {QVPKEY_ORIM_Speaker_Mode, kSpeakerModeStereo}});
        // The new values wait: writing them has no effect until the mode changes to headphones.
        EXPECT_NEAR(chain.gainDbAt(1000), 0.0, 0.01);
        chain.set(QVPKEY_ORIM_Speaker_Mode, kSpeakerModeHeadphones);
        EXPECT_NEAR(chain.gainDbAt(1000), preampDb, 0.01);
    }
}

TEST(GraphicEqPresets, ReadsSectionsAndBlocks) {
    std::string rest;
    for (const std::string item : {"CenterFreq", "Bandwidth"}) {
        // The length of the name makes the values differ: the centres run from 1000.5 to 1009.5
        // and the widths from 900.5 to 909.5.
        for (int band = 0; band < 10; ++band)
            rest += item + std::to_string(band) + " " + std::to_string(item.size() * 100 + band) + ".5\n";
    }
    // The blocks differ in their gain for band 5, from 1 to 8, which tells them apart in the
    // result. Those before the first section line and after the blank line that ends the section
    // must be passed over. The second section gives 48 kHz once more.
    const GraphicEqPresets presets(
        block(8000, "", 1) +                                                                     // no section
        "OrimEQForTuning\nremark\n" + block(48000, "NumBands 9\nPreampGain -2.5\n", 2) + rest +  //
        "\n" + block(96000, "", 3) + block(44100, "NumBands 7\n", 4) +        // the blank line is the block's
        block(32000, "NumBands 11\n", 5) + block(24000, "NumBands 0\n", 6) +  //
        "remark\n\n" + block(22050, "NumBands 10\n", 7) +                     // after the section
        "OrimEQForTuning 2\n" + block(48000, "NumBands 8\n", 8));

    // These rates are known but stay disabled: 8000 and 22050 stand outside a section, 11025 is
    // not in the text, and 24000 and 32000 give band counts of 0 and 11.
    for (const uint32_t rate : {8000, 11025, 22050, 24000, 32000})
        EXPECT_FALSE(presets.find(rate)->enable) << rate;
    // There is no preset at all for this rate, although the text has a block for it.
    EXPECT_EQ(presets.find(96000), nullptr);

    // The 44100 block gives only a band count and gains. The preamp gain, centres and widths carry
    // over from the 48000 block earlier in the section.
    const GraphicEqPreset& inherited = *presets.find(44100);
    EXPECT_TRUE(inherited.enable);
    EXPECT_EQ(inherited.bandCount, 7);
    EXPECT_EQ(inherited.preampDb, -2.5f);
    EXPECT_EQ(inherited.gainsDb[5], 4.0f);
    EXPECT_EQ(inherited.centresHz[9], 1009.5f);
    EXPECT_EQ(inherited.widthsHz[9], 909.5f);
    // The later section wins, so the gain is 8 and not 2.
    EXPECT_EQ(presets.find(48000)->gainsDb[5], 8.0f);
}

Settings parametricBand(uint32_t band, float gainDb, float centreHz, float widthHz) {
    return {{QVPKEY_ORIM_ParametricEQ_Enable, true},
            {QVPKEY_ORIM_ParametricEQ_Gain.at<float>(band), gainDb},
            {QVPKEY_ORIM_ParametricEQ_CenterFreq.at<float>(band), centreHz},
            {QVPKEY_ORIM_ParametricEQ_Bandwidth.at<float>(band), widthHz}};
}

const std::vector<ModuleId> kParametricSection{EFXNODE_ORIM_BANDSPLIT, EFXNODE_ORIM_PARAMETRICEQ,
                                               EFXNODE_ORIM_BANDCOMBINE};

TEST(ParametricEq, CutsTheSameBandAtEveryRate) {
    for (const uint32_t rate : {44100, 48000, 64000, 88200, 96000, 176400, 192000}) {
        Chain chain(kParametricSection, stereo(rate), parametricBand(3, -12, 1000, 200));
        // Band 9 gets 24 dB but must not be heard: 16 kHz is still expected at 0 dB.
        chain.set(QVPKEY_ORIM_ParametricEQ_Gain.at<float>(9), 24.0f);
        const Signal response = chain.impulseResponse(rate / 10, 1)[1];
        // The width is measured where the cut has half its depth in dB: from 905 to 1105 Hz is the
        // 200 Hz asked for.
        for (const auto& [hz, db] :
             {std::pair{905, -6.0}, {1000, -12.0}, {1105, -6.0}, {4000, -0.04}, {16000, 0}})
            EXPECT_NEAR(responseDbAt(response, hz, rate), db, 0.05) << hz << " of " << rate;
    }
}

// Band 7 is a high shelf, so its cut has to go on above the 24 kHz that the main band can hold. At
// 192 kHz the last tone is at 76800 Hz.
TEST(ParametricEq, CarriesItsHighShelfIntoTheUpperBands) {
    for (const Format& format : {stereo(88200), mono(96000), stereo(192000)}) {
        Chain chain(kParametricSection, format, parametricBand(7, -9, 4000, 2000));
        for (const double hz : {18000.0, 35000.0, 0.4 * format.sampleRate})
            EXPECT_NEAR(chain.gainDbAt(hz), -9.0, 0.1) << hz << " of " << format.sampleRate;
    }
}

TEST(ParametricEq, LeavesAllButTheFrontPairAlone) {
    Chain chain({EFXNODE_ORIM_PARAMETRICEQ}, layout(kMask5Point1, 48000), parametricBand(3, -12, 1000, 200));
    const Audio input = noiseAudio(6, 4800);
    const Audio output = chain.processAligned(input);
    for (size_t c = 0; c < input.size(); ++c)
        EXPECT_EQ(output[c] == input[c], c >= 2) << c;
}

TEST(PerEarEq, GivesEachEarItsOwnGainsOnHeadphonesOnly) {
    // The left ear has the gains from 0 and the right ear those from 10, so 3 is the left band at
    // 250 Hz and 15 the right one at 1 kHz.
    const auto gain = [](uint32_t id) { return QVPKEY_ORIM_ChannelGraphicEQ_Gain.at<float>(id); };
    for (const Format& format : {stereo(48000), layout(kMask5Point1, 48000), stereo(192000)}) {
        Chain chain({EFXNODE_ORIM_CHANNEL_GRAPHICEQ}, format,
                    {{QVPKEY_ORIM_ChannelGraphicEQ_Enable, true}, {gain(3), 6.0f}});
        // It is switched on and has a gain, but without headphones mode it must not touch the
        // audio.
        expectUntouched(chain);

        chain.set(QVPKEY_ORIM_Speaker_Mode, kSpeakerModeHeadphones);
        EXPECT_NEAR(chain.gainDbAt(250, 0, 0), 4.95, 0.15);
        EXPECT_NEAR(chain.gainDbAt(250, 1, 1), 0.0, 0.01);

        chain.set({{gain(15), 12.0f}, {QVPKEY_ORIM_ChannelGraphicEQ_PreampGain, -3.0f}});
        EXPECT_NEAR(chain.gainDbAt(250, 0, 0), 4.95 - 3, 0.15);
        EXPECT_NEAR(chain.gainDbAt(1000, 1, 1), kBoostDb - 3, 0.15);
        // The channels behind the front pair get neither the gains nor the preamp gain of -3 dB.
        if (format.channels > 2) {
            EXPECT_NEAR(chain.gainDbAt(1000, 4, 4), 0.0, 0.01);
        }
    }
}

TEST(PerEarEq, ComesBackToHeadphonesWithoutTheMusicThatWentBefore) {
    // It works only on headphones, so leaving them and coming back switches it off and on again.
    Chain chain({EFXNODE_ORIM_CHANNEL_GRAPHICEQ}, stereo(48000),
                {{QVPKEY_ORIM_ChannelGraphicEQ_Enable, true},
                 {QVPKEY_ORIM_ChannelGraphicEQ_Gain.at<float>(0), 12.0f},
                 {QVPKEY_ORIM_Speaker_Mode, kSpeakerModeHeadphones}});
    chain.process(noiseAudio(2, 24000, 0.25));
    chain.set(QVPKEY_ORIM_Speaker_Mode, kSpeakerModeStereo);
    chain.process(noiseAudio(2, 4800, 0.25));
    chain.settle(0.3);
    chain.set(QVPKEY_ORIM_Speaker_Mode, kSpeakerModeHeadphones);
    // The input is silent, so what comes out could only be left over in the filters from the music
    // before. Both ears are measured together.
    EXPECT_LT(toDb(peak(interleave(chain.process(Audio(2, Signal(4800)))))), -100);
}

}  // namespace
}  // namespace qvapo::test
