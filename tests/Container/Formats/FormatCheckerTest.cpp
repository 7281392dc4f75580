/*
 * Asks containers of each kind which input and output formats they accept, and compares the
 * answers with what locking the stream does. A question names the requested format and optionally
 * the one on the opposite side; the answer is acceptance, a suggested replacement or a refusal.
 * Probe and converter modules stand in the chain where the answer depends on what the modules can
 * turn into AC-3. The remaining tests cover the suggestion function alone and the list of custom
 * formats gathered from the modules.
 */
#include <gmock/gmock.h>

#include "../ProbeModule.h"
#include "Container/Formats/MediaTypes.h"
#include "Engine/Stream.h"
#include "Platform/Apo/MediaType.h"

namespace qvapo::test {
namespace {

using enum ContainerKind;
using testing::FieldsAre;

constexpr Format kStereo = stereo(48000);
constexpr Format kPcm{48000, 2, kMaskStereo, engine::Encoding::Pcm16};
constexpr HRESULT kRefused = APOERR_FORMAT_NOT_SUPPORTED;
// Member pointers let one loop put the same question to the input and the output side.
constexpr auto kInput = &IAudioProcessingObject::IsInputFormatSupported;
constexpr auto kOutput = &IAudioProcessingObject::IsOutputFormatSupported;

struct Answer {
    HRESULT result;
    bool sameObject;
    EfxFormat format;
};

// Missing formats are passed as null pointers, which is how a caller says that the opposite side
// is not yet known.
Answer ask(const Chain& chain, auto question, std::optional<Format> opposite,
           std::optional<Format> requested) {
    const auto type = [](std::optional<Format> format) {
        return format ? engine::makeMediaType(*format) : nullptr;
    };
    const auto requestedType = type(requested);
    ComPtr<IAudioMediaType> supported;
    Answer answer{(*chain.as<IAudioProcessingObject>().*question)(type(opposite).get(), requestedType.get(),
                                                                  supported.put())};
    // Acceptance must hand back the requested object itself, while a suggestion is a new one.
    answer.sameObject = supported == requestedType;
    // S_FALSE counts as success, so a suggestion has to be a readable format as well. After a
    // failure there must be nothing to convert.
    EXPECT_EQ(MediaTypeToEfxFormat(supported.get(), answer.format), SUCCEEDED(answer.result));
    return answer;
}

TEST(FormatChecker, TakesAnEqualFloatPairAndSuggestsOneForOtherRequests) {
    const Chain chain({EFXNODE_SWAP}, kStereo, {}, {.kind = LFX, .lock = false});
    for (const auto question : {kInput, kOutput}) {
        for (const auto opposite : {std::optional(kStereo), std::optional<Format>()})
            EXPECT_THAT(ask(chain, question, opposite, kStereo), FieldsAre(S_OK, true, testing::_));
        // The requests differ from the opposite format in rate, in sample type and in layout. The
        // answer is the opposite format each time: 48000 Hz stereo float.
        for (const Format requested : {stereo(44100), kPcm, layout(kMask5Point1, 48000)}) {
            EXPECT_THAT(ask(chain, question, kStereo, requested),
                        FieldsAre(S_FALSE, false, FieldsAre(48000, 2, kMaskStereo, true, 32, false)));
        }
        // Five channels without a mask get no suggestion, even though both sides agree.
        EXPECT_EQ(ask(chain, question, unmasked(5, 48000), unmasked(5, 48000)).result, kRefused);
        EXPECT_EQ(ask(chain, question, kStereo, std::nullopt).result, E_POINTER);
    }
}

TEST(FormatChecker, OnlyTheKindsAtTheDeviceTakeAc3OutputAndOddLayouts) {
    // Front left and right plus side left and right: 0x1 + 0x2 + 0x200 + 0x400 = 0x603, four bits
    // for four channels.
    constexpr Format kOddLayout{48000, 4, 0x603};
    for (const ContainerKind kind : {LFX, SFX, GFX, MFX, EFX, OSFX, OMFX}) {
        SCOPED_TRACE(static_cast<int>(kind));
        const bool atDevice = kind == GFX || kind == EFX;
        const Chain plain({EFXNODE_PASSTHRU}, kStereo, {}, {.kind = kind, .lock = false});
        for (const auto question : {kInput, kOutput}) {
            // A PCM format on the opposite side is refused outright, because a suggestion can
            // replace only the requested format.
            EXPECT_EQ(ask(plain, question, kPcm, kStereo).result, kRefused);
            // With no opposite format to lean on, a PCM request is refused rather than answered
            // with a suggestion.
            EXPECT_EQ(ask(plain, question, std::nullopt, kPcm).result, kRefused);
            EXPECT_EQ(ask(plain, question, kOddLayout, kOddLayout).result, atDevice ? S_OK : kRefused);
        }

        // The converter turns six float channels into AC-3, so the output of the chain can differ
        // from its input.
        const auto encoder = makeCom<Converter>(kEngineSurround, kEngineAc3, 0);
        const Chain encoding =
            chainOf({encoder}, kStereo, {}, {.kind = kind, .endId = EDGE_PASSTHRU, .lock = false});
        const Format surround = layout(kMask5Point1, 48000), encoded = ac3(48000, kMaskStereo);
        // On the input side the opposite format is the output: surround goes in and AC-3 comes
        // out.
        EXPECT_EQ(ask(encoding, kInput, encoded, surround).result, atDevice ? S_OK : E_FAIL);
        EXPECT_EQ(ask(encoding, kInput, std::nullopt, encoded).result, kRefused);
        // Here the roles are reversed, with AC-3 as the input. The encoder cannot decode, so this
        // fails for the device kinds too.
        EXPECT_EQ(ask(encoding, kOutput, encoded, surround).result, E_FAIL);
        EXPECT_EQ(ask(encoding, kOutput, std::nullopt, encoded).result, atDevice ? S_OK : kRefused);
        // Only GFX switches the encoder's output mode, although EFX takes AC-3 as well.
        EXPECT_EQ(encoder->outputMode_, kind == GFX ? 1u : 0u);
    }
}

TEST(FormatChecker, RefusesEveryRateThatTheLockRefuses) {
    for (const ContainerKind kind : {LFX, SFX, GFX, MFX, EFX, OSFX, OMFX}) {
        SCOPED_TRACE(static_cast<int>(kind));
        Chain chain({EFXNODE_PASSTHRU}, kStereo, {}, {.kind = kind, .lock = false});
        // From the lowest rate whose 10 ms call holds a frame to the highest of any hardware.
        for (const auto& [rate, taken] : {std::pair{1u, false},
                                          {99u, false},
                                          {100u, true},
                                          {768000u, true},
                                          {768001u, false},
                                          {4000000000u, false}}) {
            SCOPED_TRACE(rate);
            // At 99 Hz a 10 ms call would hold 99 / 100 = 0 whole frames, at 100 Hz exactly one.
            const Format format = stereo(rate);
            for (const auto question : {kInput, kOutput}) {
                for (const auto opposite : {std::optional(format), std::optional<Format>()})
                    EXPECT_EQ(ask(chain, question, opposite, format).result, taken ? S_OK : kRefused);
            }
            // The lock must draw the same limits as the questions, or a format could be promised
            // and then fail. It reports a refusal with a different code.
            EXPECT_EQ(chain.lock(format), taken ? S_OK : APOERR_INVALID_CONNECTION_FORMAT);
            // A refused lock leaves nothing to unlock, while an accepted one has to be undone
            // before the next rate.
            if (taken)
                chain.unlock();
        }
        // Nothing to judge is a missing pointer, whatever the kind.
        for (const auto question : {kInput, kOutput})
            EXPECT_EQ(ask(chain, question, std::nullopt, std::nullopt).result, E_POINTER);
    }
}

TEST(FormatChecker, TakesAc3WithoutAnInputToComeFromSixFloatChannels) {
    const auto encoder = makeCom<ProbeModule>();
    // The list is filled even when the call fails, so the checker has to go by the result and not
    // by the list.
    encoder->outputs = [](const EfxFormat& input, FormatList& list) {
        list = {{kEngineAc3}};
        return input.channelCount == 6 && !input.isAc3 ? S_OK : E_FAIL;
    };
    const Chain chain = chainOf({encoder}, kStereo, {}, {.kind = GFX, .endId = EDGE_PASSTHRU, .lock = false});
    // With no input given, the checker has to try six float channels itself. A stereo input, named
    // on the next line, is one the encoder rejects.
    EXPECT_EQ(ask(chain, kOutput, std::nullopt, ac3(48000, kMaskStereo)).result, S_OK);
    EXPECT_EQ(ask(chain, kOutput, kStereo, ac3(48000, kMaskStereo)).result, kRefused);
}

TEST(FormatChecker, SuggestsWithoutAChainFromTheOppositeFormat) {
    const auto suggestion = [](IAudioMediaType* opposite, Format requested, bool changesLayout) {
        // The last argument says whether the chain may change the layout, and so whose channels
        // the suggestion keeps.
        const auto type =
            suggestFloatMediaType(opposite, engine::makeMediaType(requested).get(), changesLayout);
        EXPECT_TRUE(IsFloat32MediaType(type.get()));
        const WAVEFORMATEX& wave = *type->GetAudioFormat();
        return std::array<uint32_t, 4>{wave.wFormatTag, wave.nSamplesPerSec, wave.nChannels,
                                       channelMaskOf(wave)};
    };
    using testing::ElementsAre;
    const auto surround = engine::makeMediaType(layout(kMask5Point1, 96000));
    // Rate and layout both come from the opposite format; nothing of the PCM request remains. The
    // tag 0xFFFE marks an extensible format.
    EXPECT_THAT(suggestion(surround.get(), kPcm, false), ElementsAre(0xFFFE, 96000, 6, 0x3F));
    // When the layout may change, the rate still comes from the opposite side, 96000, but the
    // channels come from the request: one, front centre.
    EXPECT_THAT(suggestion(surround.get(), mono(8000), true), ElementsAre(0xFFFE, 96000, 1, 0x4));
    // Without an opposite format the rate comes from the request. Its mask 0x7 has three bits for
    // four channels, so the layout falls back to stereo.
    EXPECT_THAT(suggestion(nullptr, {44100, 4, 0x7}, false), ElementsAre(0xFFFE, 44100, 2, 0x3));

    const WAVEFORMATEX plainPcm{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
    ComPtr<IAudioMediaType> plain;
    ASSERT_EQ(CreateAudioMediaType(&plainPcm, sizeof plainPcm, plain.put()), S_OK);
    // A plain opposite format yields a plain float one: tag 3, and a mask of 0 because there is no
    // field for it.
    EXPECT_THAT(suggestion(plain.get(), kStereo, false), ElementsAre(3, 22050, 1, 0));
}

TEST(CustomFormats, AreGatheredInChainOrderAtEachCount) {
    const Probes probes{makeCom<ProbeModule>(), makeCom<ProbeModule>()};
    const auto encoded = [](DWORD rate) {
        // Encoded audio travels in two 16-bit channels, while the mask describes the six that it
        // contains.
        return makeExtensibleFormat(KSDATAFORMAT_SUBTYPE_IEC61937_DOLBY_DIGITAL, rate, 2, 16, kMask5Point1);
    };
    probes[0]->customFormats = {{encoded(32000), L"first"}};
    probes[1]->customFormats = {{encoded(44100), L"second"}, {encoded(48000), L"third"}};
    const Chain chain = chainOf(probes, kStereo);
    const auto formats = chain.as<IAudioSystemEffectsCustomFormats>();

    UINT count = 0;
    // Counting gathers the list afresh; if it appended instead, the second round would give 6.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(formats->GetFormatCount(&count), S_OK);
        ASSERT_EQ(count, 3u);
    }
    ComPtr<IAudioMediaType> type;
    LPWSTR text = nullptr;
    // Indexes run across the modules: the first has one format, so index 1 is the first format of
    // the second module.
    ASSERT_EQ(formats->GetFormat(1, type.put()), S_OK);
    EXPECT_TRUE(IsAc3MediaType(type.get()));
    EXPECT_EQ(DWORD{type->GetAudioFormat()->nSamplesPerSec}, 44100u);
    ASSERT_EQ(formats->GetFormatRepresentation(2, &text), S_OK);
    EXPECT_STREQ(CoTaskMemPtr<wchar_t>(text).get(), L"third");

    // Index 3 is one past the end.
    EXPECT_EQ(formats->GetFormat(3, type.put()), E_INVALIDARG);
    EXPECT_EQ(formats->GetFormatRepresentation(3, &text), E_INVALIDARG);
    EXPECT_EQ(formats->GetFormatCount(nullptr), E_POINTER);
    EXPECT_EQ(formats->GetFormat(0, nullptr), E_POINTER);
    EXPECT_EQ(formats->GetFormatRepresentation(0, nullptr), E_POINTER);
}

}  // namespace
}  // namespace qvapo::test
