#include <gtest/gtest.h>

#include <set>

#include "Container/Chain/ChainTables.h"
#include "Support/Chain/Chain.h"

namespace qvapo::test {
namespace {

struct Shipped {
    ContainerKind kind;
    ChainTableRow row;
};

/// One row for each template that a table names.
std::vector<Shipped> shippedChains() {
    using enum ContainerKind;
    std::vector<Shipped> chains;
    std::set<uint32_t> seen;
    for (const ContainerKind kind : {SFX, GFX, MFX, EFX, OSFX, OMFX})
        for (const ChainTableRow& row : chainTable(kind))
            if (seen.insert(row.templateId).second)
                chains.push_back({kind, row});
    return chains;
}

class ShippedChain : public testing::TestWithParam<Shipped> {};

TEST_P(ShippedChain, LocksAtTheUsualFormatsAndPassesSound) {
    const auto& [device, templateId] = GetParam().row;
    constexpr EndpointFormFactor kFormFactorOf[] = {UnknownFormFactor, Speakers, Headphones, SPDIF,
                                                    Microphone};
    const bool capture = device.endptId == ENDPT_MICROPHONE;
    const EndpointOptions endpoint{kFormFactorOf[device.endptId], capture ? eCapture : eRender, device.hwId,
                                   device.configId};

    std::vector<Format> formats{stereo(44100), stereo(48000)};
    if (device.hwId == APOINFO_HW_OEM_GENERIC && capture)
        formats.push_back(mono(48000));
    else if (device.hwId == APOINFO_HW_OEM_GENERIC)
        formats.insert(formats.end(), {stereo(96000), stereo(192000), layout(kMask5Point1, 48000),
                                       layout(kMask5Point1Side, 48000), layout(kMask7Point1, 48000)});

    for (const Format& format : formats) {
        SCOPED_TRACE(testing::Message()
                     << format.sampleRate << " Hz, mask 0x" << std::hex << format.channelMask);
        Chain chain({}, format, {}, {.kind = GetParam().kind, .endpoint = endpoint});
        ASSERT_TRUE(chain.logged("AudioArch:" + std::to_string(templateId) + ","));
        const Audio input = noiseAudio(format.channels, format.sampleRate / 5, 0.1);
        EXPECT_NEAR(rmsDb(tail(chain.process(input)[0], format.sampleRate / 20)), rmsDb(input[0]), 12);
    }
}

// Several of these chains' modules refuse some pairs and keep the formats of an earlier lock.
TEST(ShippedChains, TheGenericOnesConvertBetweenLayoutsFromOneLockToTheNext) {
    using enum ContainerKind;
    constexpr uint32_t kRate = 48000;
    constexpr std::pair<uint32_t, uint32_t> kMasks[] = {{kMaskMono, kMaskStereo},
                                                        {kMask7Point1, kMaskStereo},
                                                        {kMaskStereo, kMask5Point1Side},
                                                        {kMaskStereo, kMaskMono},
                                                        {kMask5Point1, kMask7Point1}};
    for (const ContainerKind kind : {SFX, GFX, MFX}) {
        Chain chain({}, stereo(kRate), {}, {.kind = kind});
        for (const auto& [from, to] : kMasks) {
            SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(kind) << std::hex << ", 0x" << from
                                            << " to 0x" << to);
            chain.relock({layout(from, kRate), layout(to, kRate)});
            const Audio input = noiseAudio(std::popcount(from), kRate / 10, 0.1);
            EXPECT_NEAR(rmsDb(tail(chain.process(input)[0], kRate / 20)), rmsDb(input[0]), 12);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, ShippedChain, testing::ValuesIn(shippedChains()), [](const auto& test) {
    return "Template" + std::to_string(test.param.row.templateId);
});

}  // namespace
}  // namespace qvapo::test
