#include "Effects/Utility/EncoderEfxMod.h"

#include <gtest/gtest.h>

#include "Module/Keys/UtilityKeys.h"
#include "Support/Chain/Chain.h"
#include "Support/Chain/RecordingProcessor.h"

namespace qvapo::test {
namespace {

constexpr uint32_t kDts = 1, kDolby = 2;
constexpr uint32_t kCallFrames = 480;
constexpr FormatPair kEncoding{layout(kMask5Point1, 48000), ac3(48000, kMaskStereo)};

Chain encoderChain(PropVariant type, ModuleId id = EFXNODE_ENCODER_DDLIVE, ChainOptions options = {}) {
    options.kind = ContainerKind::GFX;
    options.endId = EDGE_PASSTHRU;
    return Chain({EFXMOD_INTERLEAVE, id}, kEncoding, {{PKEY_QV_EncoderType, std::move(type)}}, options);
}

auto fieldsOf(const UNCOMPRESSEDAUDIOFORMAT& format) {
    return std::vector<double>{1.0 * format.guidFormatType.Data1,
                               1.0 * format.dwSamplesPerFrame,
                               1.0 * format.dwBytesPerSampleContainer,
                               1.0 * format.dwValidBitsPerSample,
                               format.fFramesPerSecond,
                               1.0 * format.dwChannelMask};
}

TEST(Encoder, TellsBothEncodersTheFormatsAndFeedsTheChosenOne) {
    for (const auto& [id, type, latency] : {std::tuple{EFXNODE_ENCODER_DDLIVE, kDolby, 320000},
                                            {EFXNODE_ENCODER_DTS, kDolby, 320000},
                                            {EFXNODE_ENCODER_DDLIVE, kDts, 106667}}) {
        const auto dolby = installDolbyEncoder(), dts = installDtsEncoder();
        Signal received;
        (type == kDolby ? dolby : dts)->process = [&](const float* input, void* output, uint32_t frames) {
            received.insert(received.end(), input, input + 6 * frames);
            packFrontPair(input, output, frames);
        };
        Chain chain = encoderChain(type, id);
        EXPECT_EQ(chain.latency(), latency);

        const Audio input = noiseAudio(6, 4 * kCallFrames, 0.9);
        const Audio output = chain.process(input);
        EXPECT_EQ(received, interleave(input));
        EXPECT_EQ(output[1].back(), std::trunc(input[1].back() * 32767));
        EXPECT_EQ((type == kDolby ? dts : dolby)->framesProcessed, 0u);
        for (const auto& encoder : {dolby, dts}) {
            ASSERT_EQ(encoder->formats.size(), 2u);
            EXPECT_EQ(fieldsOf(encoder->formats[0]), (std::vector<double>{3, 6, 4, 32, 48000, 0x3F}));
            EXPECT_EQ(fieldsOf(encoder->formats[1]), (std::vector<double>{0x92, 2, 2, 16, 48000, 0x3}));
        }
    }
}

TEST(Encoder, ARelockToPcmPassesThrough) {
    const auto dolby = installDolbyEncoder();
    Chain chain = encoderChain(kDolby);
    chain.relock(stereo(48000));
    const Audio input = noiseAudio(2, 4 * kCallFrames);
    EXPECT_EQ(chain.process(input), input);
    EXPECT_EQ(chain.latency(), 0);
    EXPECT_EQ(dolby->framesProcessed, 0u);
}

TEST(Encoder, WithoutTheChosenEncoderTheAc3OutputIsSilentAndNoLonger) {
    const auto dolby = installDolbyEncoder();
    for (const uint32_t type : {kDts, 0u}) {
        Chain chain = encoderChain(type);
        Signal input = noise(6 * kCallFrames);
        std::vector<uint8_t> output(24 * kCallFrames, 0xAB), expected = output;
        std::fill_n(expected.begin(), 4 * kCallFrames, 0);
        chain.processCall(input.data(), output.data(), kCallFrames);
        EXPECT_EQ(output, expected);
        EXPECT_EQ(chain.latency(), 0);
    }
}

TEST(Encoder, OffersAc3OnlyWithAnEncoderTypeAndOnlyForSixChannels) {
    const auto dolby = installDolbyEncoder();
    EXPECT_NE(encoderChain({}, EFXNODE_ENCODER_DDLIVE, {.lock = false}).negotiate(), S_OK);
    Chain chain = encoderChain(kDolby, EFXNODE_ENCODER_DDLIVE, {.lock = false});
    EXPECT_EQ(chain.negotiate(), S_OK);
    EXPECT_EQ(chain.lock({stereo(48000), kEncoding.output}), E_FAIL);
    EXPECT_EQ(chain.lock({layout(kMask5Point1Side, 48000), kEncoding.output}), S_OK);
    EXPECT_EQ(dolby->formats.at(0).dwChannelMask, kMask5Point1Side);
}

TEST(Encoder, StartsTheEncodersWithTheOlderEnginesRecordAndStopsAtARefusedFormat) {
    const auto dolby = installDolbyEncoder(), dts = installDtsEncoder();
    Chain chain =
        encoderChain(kDts, EFXNODE_ENCODER_DTS, {.lock = false, .init = InitStructure::SystemEffects2});
    ASSERT_EQ(dts->starts.size(), 1u);
    EXPECT_NE(dts->starts[0].second, nullptr);
    EXPECT_EQ(dolby->starts, dts->starts);

    dolby->result = E_FAIL;
    EXPECT_EQ(chain.lock(), S_OK);
    EXPECT_TRUE(dts->formats.empty());
}

TEST(Encoder, NamesItsCustomFormatAfterTheEncodersThatExist) {
    const auto dolby = installDolbyEncoder(), dts = installDtsEncoder();
    const auto module = makeCom<CEncoderEfxMod>();
    const auto nameAfterCreating = [&](uint32_t node) {
        module->ConfigureEncoder(nullptr, node);
        module->UpdateCustomFormat();
        std::vector<CustomFormat> formats;
        module->GetCustomFormats(formats);
        return std::wstring(formats.empty() ? L"" : formats[0].displayName);
    };
    EXPECT_EQ(nameAfterCreating(EFXNODE_SWAP), L"");
    EXPECT_EQ(nameAfterCreating(EFXNODE_ENCODER_DTS), L"DTS Interactive");
    EXPECT_EQ(nameAfterCreating(EFXNODE_ENCODER_DDLIVE), L"Dolby Digital Live / DTS Interactive");
}

}  // namespace
}  // namespace qvapo::test
