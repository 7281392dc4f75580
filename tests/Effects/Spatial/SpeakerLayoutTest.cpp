/*
 * Checks the modules that change a speaker layout: filling and folding, matrix encoding, moving
 * 5.1 surrounds between side and back, and spreading mono. Most tests build a chain between two
 * channel masks and compare its output with a matrix of input weights. The encoder's phase
 * relations cannot be written that way, so they are read from impulse responses at several
 * frequencies.
 */
#include <gmock/gmock.h>

#include <numbers>

#include "Effects/Spatial/SpeakerFillEfxMods.h"
#include "Support/Chain/Chain.h"

namespace qvapo::test {
namespace {

constexpr uint32_t kRate = 48000;
constexpr Format k5Point1 = layout(kMask5Point1, kRate);
constexpr auto kFill = PKEY_QV_StereoSurround_1.at<bool>(0);
constexpr auto kFillLevel = PKEY_QV_StereoSurround_1.at<int32_t>(1);

/// A row of input weights for each output channel; missing ones are 0.
using Matrix = std::vector<std::vector<float>>;

Chain converter(const std::vector<ModuleId>& modules, uint32_t from, uint32_t to,
                const Settings& settings = {}, ChainOptions options = {}) {
    // The container kind is set here whatever the caller passes; the other options are kept.
    options.kind = ContainerKind::SFX;
    return {modules, {layout(from, kRate), layout(to, kRate)}, settings, options};
}

void expectMatrix(Chain&& chain, const Matrix& matrix, double tolerance = 1e-6) {
    SCOPED_TRACE(testing::Message() << std::hex << chain.formats().input.channelMask << " to "
                                    << chain.formats().output.channelMask);
    const Audio input = noiseAudio(chain.formats().input.channels, 1024, 0.25);
    const Audio output = chain.processAligned(input);
    ASSERT_EQ(output.size(), matrix.size());
    for (size_t to = 0; to < matrix.size(); ++to) {
        Signal expected(input[0].size());
        // A short row leaves the remaining inputs out, and an empty row expects silence.
        for (size_t from = 0; from < matrix[to].size(); ++from)
            expected = mixed(expected, input[from], matrix[to][from]);
        EXPECT_LE(maxDifference(output[to], expected), tolerance) << "channel " << to;
    }
}

constexpr float kG = 0.707f;

TEST(SpeakerFill, FillsAtItsLevelWhileItIsOn) {
    const auto fill = [](uint32_t from, uint32_t to, bool on, int32_t level) {
        return converter({EFXNODE_STEREO_SURROUND_FIXED}, from, to, {{kFill, on}, {kFillLevel, level}});
    };
    // At level 50 the back pair gets half of the fronts, while the centre takes both in full and
    // the LFE stays silent. A level of -50 halves the fronts too and inverts the back pair, but
    // has no effect while the switch is off.
    expectMatrix(fill(0x3, 0x3F, true, 50), {{1}, {0, 1}, {1, 1}, {}, {0.5}, {0, 0.5}}, 0);
    expectMatrix(fill(0x3, 0x3F, false, -50), {{1}, {0, 1}, {}, {}, {}, {}}, 0);
    expectMatrix(fill(0x3, 0x3F, true, -50), {{0.5}, {0, 0.5}, {0.5, 0.5}, {}, {-0.5}, {0, -0.5}});
    expectMatrix(fill(0x4, 0x3, true, 0), {{1 + kG}, {1 + kG}});
    expectMatrix(fill(0x33, 0x107, true, 25), {{1}, {0, 1}, {1, 1}, {0, 0, 0.25, 0.25}});
    expectMatrix(fill(0x107, 0x33, true, 500),
                 {{1, 0, kG}, {0, 1, kG}, {0, 0, 0, 1 + kG}, {0, 0, 0, 1 + kG}});

    // The switch and level also have to work on a chain that is already running. At 100 the back
    // pair becomes a full copy of the fronts.
    Chain chain = fill(0x3, 0x33, false, 0);
    chain.set({{kFill, true}, {kFillLevel, 100}});
    chain.settle();
    expectMatrix(std::move(chain), {{1}, {0, 1}, {1}, {0, 1}});
}

TEST(SpeakerFill, FoldsEvenWhileItIsOff) {
    const auto fold = [](uint32_t from, uint32_t to) {
        return converter({EFXNODE_STEREO_SURROUND_FIXED}, from, to);
    };
    // Column 3 is the LFE, which no fold here passes on. Surrounds fold at full weight, the centre
    // at 0.707 when it has to split between the fronts.
    expectMatrix(fold(0x3F, 0x3), {{1, 0, kG, 0, 1}, {0, 1, kG, 0, 0, 1}});
    expectMatrix(fold(0x63F, 0x4), {{1, 1, 1, 0, 1, 1, 1, 1}});
    expectMatrix(fold(0x63F, 0x33),
                 {{1, 0, kG}, {0, 1, kG}, {0, 0, 0, 0, 1, 0, 1}, {0, 0, 0, 0, 0, 1, 0, 1}});
    expectMatrix(fold(0x63F, 0x7),
                 {{1, 0, 0, 0, 1, 0, 1}, {0, 1, 0, 0, 0, 1, 0, 1}, {0, 0, 1, 0, 1, 1, 1, 1}});
}

TEST(SpeakerFill, TheUnityFormCopiesAndKeepsItsInitialSwitch) {
    const auto fill = [](uint32_t from, uint32_t to) {
        const auto create = [](ModuleId id) {
            return id == EFXNODE_STEREO_SURROUND_FIXED ? ComPtr<IAPOEfxMod>(makeCom<CStereoSurround2EfxMod>())
                                                       : nullptr;
        };
        // The filling is on when the chain is created and switched off afterwards, yet the
        // matrices below still expect it: this form keeps the first value.
        Chain chain =
            converter({EFXNODE_STEREO_SURROUND_FIXED}, from, to, {{kFill, true}}, {.createModule = create});
        chain.set(kFill, false);
        chain.settle();
        return chain;
    };
    expectMatrix(fill(0x4, 0x63F), {{1}, {1}, {1}, {}, {1}, {1}, {1}, {1}}, 0);
    // The exact root is needed: 0.707 differs from it by about 0.0001, well over the tolerance of
    // 1e-6.
    constexpr float kMinus3Db = std::numbers::sqrt2_v<float> / 2;
    expectMatrix(fill(0x3, 0x107), {{1}, {0, 1}, {kMinus3Db, kMinus3Db}, {kMinus3Db, kMinus3Db}});
}

TEST(MatrixEncoder, PutsTheSurroundsInAntiphaseAndInQuadratureToTheFront) {
    Chain chain = converter({EFXNODE_ORIM_MATRIXENCODER}, kMask7Point1, kMaskStereo);
    std::vector<Audio> from;
    // Each response holds both output sides for one input channel, so one pass gives the whole
    // encoder.
    for (size_t channel = 0; channel < 8; ++channel)
        from.push_back(chain.impulseResponse(8192, channel));

    // Rows are input channels, columns the left and right output. The surround weights keep the
    // power: 0.786 squared plus 0.619 squared is about 1.
    const Matrix weights{{1, 0},         {0, 1},         {kG, kG},       {kG, kG},
                         {0.786, 0.619}, {0.619, 0.786}, {0.875, 0.485}, {0.485, 0.875}};
    for (const double hz : {100, 200, 500, 1000, 3000, 8000, 15000}) {
        const std::complex front = responseAt(from[kFrontLeft][0], hz, kRate);
        // Dividing by the weight of the back left channel leaves the pure phase shift of the
        // surround path, which serves as the unit for the other surrounds.
        const std::complex rear = responseAt(from[kBackLeft][0], hz, kRate) / 0.786;
        EXPECT_NEAR(std::abs(front), 1, 1e-3);
        EXPECT_NEAR(std::abs(rear), 1, 1e-3);
        EXPECT_NEAR(std::arg(rear / front) * 180 / std::numbers::pi, 90, 1.5) << hz << " Hz";
        for (size_t c = 0; c < from.size(); ++c) {
            // Surrounds reach the right side with the opposite sign. Back left, channel 4, is
            // expected as 0.786 * rear on the left and -0.619 * rear on the right.
            const std::array unit = c < kBackLeft ? std::array{front, front} : std::array{rear, -rear};
            for (const size_t side : {0, 1})
                EXPECT_LT(
                    std::abs(responseAt(from[c][side], hz, kRate) - double{weights[c][side]} * unit[side]),
                    2e-3)
                    << "channel " << c << " on side " << side << " at " << hz << " Hz";
        }
    }
}

TEST(MatrixEncoder, MixesPlainlyOtherwiseAndDoesNotFoldWhileOff) {
    const auto encoder = [](uint32_t from, uint32_t to, bool on = true) {
        return converter({EFXNODE_ORIM_MATRIXENCODER}, from, to, {{PKEY_QV_MatrixEncoder_1, on}});
    };
    expectMatrix(encoder(0x3, 0x3), {{1}, {0, 1}}, 0);
    expectMatrix(encoder(0x4, 0x3), {{1}, {1}}, 0);
    expectMatrix(encoder(0x3F, 0x4), {{1, 1, 1, 1, 1, 1}});
    expectMatrix(encoder(0x4, 0x33), {{kG}, {kG}, {}, {}});
    // Unlike the speaker fill, this mixer keeps the LFE, at 0.707 in each front, when the output
    // has none.
    expectMatrix(encoder(0x3F, 0x7), {{1, 0, 0, kG, 1}, {0, 1, 0, kG, 0, 1}, {0, 0, 1}});
    expectMatrix(encoder(0x63F, 0x3F), {{1, 0, 0, 0, 0, 0, kG},
                                        {0, 1, 0, 0, 0, 0, 0, kG},
                                        {0, 0, 1},
                                        {0, 0, 0, 1},
                                        {0, 0, 0, 0, 1, 0, kG},
                                        {0, 0, 0, 0, 0, 1, 0, kG}});
    // Switched off, the module passes the fronts and drops the rest of a 5.1 stream, while mono
    // conversions still work in both directions.
    expectMatrix(encoder(0x3F, 0x3, false), {{1}, {0, 1}}, 0);
    expectMatrix(encoder(0x4, 0x3, false), {{1}, {1}}, 0);
    expectMatrix(encoder(0x3, 0x4, false), {{1, 1}});
}

void expectUnchangedAfterLock(Chain& chain, FormatPair formats) {
    chain.relock(formats);
    const Audio input = noiseAudio(formats.input.channels, 1024);
    EXPECT_EQ(chain.processAligned(input), input) << std::hex << formats.input.channelMask;
}

TEST(Remap5Point1, KeepsEveryChannelAcrossLocksWithOtherFormats) {
    Chain toRear = converter({EFXMOD_5D1_SIDE_TO_REAR}, kMask5Point1Side, kMask5Point1);
    Chain toSide = converter({EFXMOD_5D1_REAR_TO_SIDE}, kMask5Point1, kMask5Point1Side);
    Chain both =
        converter({EFXMOD_5D1_SIDE_TO_REAR, EFXMOD_5D1_REAR_TO_SIDE}, kMask5Point1Side, kMask5Point1Side);
    for (Chain* chain : {&toRear, &toSide, &both}) {
        // A copy is needed, because relocking replaces the chain's formats and the loop returns to
        // the original ones.
        const FormatPair own = chain->formats();
        // The original formats come up again after 7.1, so a channel map left over from the larger
        // layout would show.
        for (const FormatPair& formats :
             {own, FormatPair(layout(kMask7Point1, kRate)), own, FormatPair(k5Point1)})
            expectUnchangedAfterLock(*chain, formats);
    }
}

TEST(Remap5Point1, ShowsTheNextModuleBackSpeakers) {
    Chain chain =
        converter({EFXMOD_5D1_SIDE_TO_REAR, EFXNODE_ORIM_MATRIXENCODER}, kMask5Point1Side, kMaskStereo);
    // These are the encoder's back weights: 0.786 is -2.09 dB and 0.619 is -4.17 dB. Taken as a
    // side speaker, channel 4 would give 0.875, or -1.16 dB.
    EXPECT_NEAR(chain.gainDbAt(1000, 4, 0), -2.09, 0.02);
    EXPECT_NEAR(chain.gainDbAt(1000, 4, 1), -4.17, 0.02);
}

TEST(MonoModules, PlayOneChannelOnBothSides) {
    // This module takes a stereo stream and plays its left channel on both sides; the right input
    // is dropped.
    expectMatrix(converter({EFXMOD_MONO_TO_STEREO}, 0x3, 0x3), {{1}, {1}}, 0);

    Chain chain = converter({EFXMOD_MONO2STEREO}, kMaskMono, kMaskStereo);
    const Audio input = noiseAudio(1, 1024);
    EXPECT_EQ(chain.processAligned(input), Audio(2, input[0]));
    // With equal formats on both ends there is nothing to spread, so stereo and 5.1 must pass
    // unchanged.
    expectUnchangedAfterLock(chain, stereo(kRate));
    expectUnchangedAfterLock(chain, k5Point1);
}

}  // namespace
}  // namespace qvapo::test
