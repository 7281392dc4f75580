/*
 * Checks the media type objects that describe an audio format, and the order and connection rules
 * that CBaseAudioProcessingObject enforces. The helpers at the top build media types, which the
 * tests compare or put into the connection descriptors of a lock. BareApo adds only stubs and an
 * Initialize, so the answers to lock, unlock and the channel count come from the base class. An
 * object has to be initialised before it can be locked, and an unlock makes it lockable again.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>

#include "Platform/Apo/BaseAudioProcessingObject.h"
#include "Platform/Apo/MediaType.h"

namespace qvapo::test {
namespace {

constexpr GUID kFloat = KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
constexpr GUID kPcm = KSDATAFORMAT_SUBTYPE_PCM;
constexpr GUID kAc3 = KSDATAFORMAT_SUBTYPE_IEC61937_DOLBY_DIGITAL;

// The size includes the cbSize bytes behind the struct, so for an extensible format the argument
// has to be the head of a whole WAVEFORMATEXTENSIBLE, not a copy of its Format.
ComPtr<IAudioMediaType> typeOf(const WAVEFORMATEX& format) {
    ComPtr<IAudioMediaType> type;
    EXPECT_EQ(CreateAudioMediaType(&format, sizeof format + format.cbSize, type.put()), S_OK);
    return type;
}

ComPtr<IAudioMediaType> extensible(const GUID& subtype, WORD bits, DWORD rate = 48000, WORD channels = 2,
                                   DWORD mask = 0x3) {
    // The temporary lives until the call is over, so the bytes behind Format can still be read.
    return typeOf(makeExtensibleFormat(subtype, rate, channels, bits, mask).Format);
}

ComPtr<IAudioMediaType> plain(WORD tag, WORD bits) {
    // Two channels of bits / 8 bytes make a frame of bits / 4: at 16 bits 4 bytes, and 192000
    // bytes a second.
    return typeOf({tag, 2, 48000, 48000u * bits / 4, static_cast<WORD>(bits / 4), bits, 0});
}

TEST(MediaType, AnUncompressedDescriptionBecomesAnExtensibleFormatAndBack) {
    const UNCOMPRESSEDAUDIOFORMAT description{kPcm, 6, 4, 24, 44100.0f, 0x60F};
    ComPtr<IAudioMediaType> type;
    ASSERT_EQ(CreateAudioMediaTypeFromUncompressedAudioFormat(&description, type.put()), S_OK);

    // Derived from the description: 6 channels of 4 bytes make 24 bytes a frame, times 44100 is
    // 1058400 a second. The container is 32 bits wide with 24 of them valid, and 22 counts the
    // bytes after the basic header.
    const WAVEFORMATEXTENSIBLE expected{{0xFFFE, 6, 44100, 1058400, 24, 32, 22},
                                        {24},
                                        0x60F,
                                        makeGuid("{00000001-0000-0010-8000-00AA00389B71}")};
    EXPECT_EQ(std::memcmp(type->GetAudioFormat(), &expected, sizeof expected), 0);
    UNCOMPRESSEDAUDIOFORMAT back{};
    EXPECT_EQ(type->GetUncompressedAudioFormat(&back), S_OK);
    using Words = std::array<uint32_t, 9>;
    // The struct is 36 bytes, a GUID and five 4-byte fields, so nine words compare it bit for bit.
    EXPECT_EQ(std::bit_cast<Words>(back), std::bit_cast<Words>(description));
}

TEST(MediaType, KnowsWhatIsCompressedAndWhatIsEqual) {
    for (const auto& [type, expected] : {std::pair{plain(WAVE_FORMAT_PCM, 16), FALSE},
                                         {extensible(kFloat, 32), FALSE},
                                         {plain(WAVE_FORMAT_DOLBY_AC3_SPDIF, 16), TRUE},
                                         {extensible(kAc3, 16), TRUE}}) {
        BOOL compressed = -1;
        type->IsCompressedFormat(&compressed);
        EXPECT_EQ(compressed, expected);
    }
    // Another subtype clears bit 0x2 of the full answer 0xE; another rate or mask clears 0x4.
    for (const auto& [other, expected] : {std::pair{extensible(kFloat, 32), 0xEu},
                                          {extensible(kPcm, 32), 0xCu},
                                          {extensible(kFloat, 32, 44100), 0xAu},
                                          {extensible(kFloat, 32, 48000, 2, 0x30), 0xAu}}) {
        DWORD flags = 0;
        EXPECT_EQ(extensible(kFloat, 32)->IsEqual(other.get(), &flags), expected == 0xE ? S_OK : S_FALSE);
        EXPECT_EQ(flags, expected);
    }
}

TEST(MediaType, RefusesAFormatThatClaimsMoreThanItHas) {
    WAVEFORMATEXTENSIBLE format = makeExtensibleFormat(kFloat, 48000, 2, 32, 0x3);
    ComPtr<IAudioMediaType> type;
    // The format still claims 22 extra bytes, and the last of them is not covered by the size.
    EXPECT_EQ(CreateAudioMediaType(&format.Format, sizeof format - 1, type.put()), E_INVALIDARG);
    format.Format.cbSize = 0;
    EXPECT_EQ(CreateAudioMediaType(&format.Format, sizeof format, type.put()), E_INVALIDARG);
}

constexpr APO_REG_PROPERTIES kRegistration{.clsid = {7}, .szFriendlyName = L"Bare"};

/// The base class with nothing added.
struct BareApo final : CBaseAudioProcessingObject {
    BareApo() : CBaseAudioProcessingObject(kRegistration) {}

    HRESULT Initialize(UINT32, BYTE*) override {
        // Asked before the object is marked; the other way round the first call would already get
        // APOERR_ALREADY_INITIALIZED.
        const HRESULT result = validateInitialize();
        markInitialized();
        return result;
    }
    HRESULT Reset() override { return E_NOTIMPL; }
    HRESULT GetLatency(HNSTIME*) override { return E_NOTIMPL; }
    HRESULT IsInputFormatSupported(IAudioMediaType*, IAudioMediaType*, IAudioMediaType**) override {
        return E_NOTIMPL;
    }
    HRESULT IsOutputFormatSupported(IAudioMediaType*, IAudioMediaType*, IAudioMediaType**) override {
        return E_NOTIMPL;
    }
    void APOProcess(UINT32, APO_CONNECTION_PROPERTY**, UINT32, APO_CONNECTION_PROPERTY**) override {}
    UINT32 CalcInputFrames(UINT32 frames) override { return frames; }
    UINT32 CalcOutputFrames(UINT32 frames) override { return frames; }
};

// Describes a lock that succeeds; a test row overrides single fields to vary or break it.
struct Connections {
    ComPtr<IAudioMediaType> input = extensible(kFloat, 32, 48000, 6, 0x3F);
    ComPtr<IAudioMediaType> output = extensible(kFloat, 32);
    UINT32 outputFrames = 480;
    UINT32 inputCount = 1;
    UINT32 outputCount = 1;
    bool nullDescriptor = false;

    HRESULT lock(BareApo& apo) const {
        APO_CONNECTION_DESCRIPTOR in{.u32MaxFrameCount = 480, .pFormat = input.get()};
        APO_CONNECTION_DESCRIPTOR out{.u32MaxFrameCount = outputFrames, .pFormat = output.get()};
        APO_CONNECTION_DESCRIPTOR* inputs[] = {&in};
        // The array holds one pointer, so an outputCount of 2 has to be refused before a second
        // one is read.
        APO_CONNECTION_DESCRIPTOR* outputs[] = {nullDescriptor ? nullptr : &out};
        return apo.LockForProcess(inputCount, inputs, outputCount, outputs);
    }
};

TEST(BaseApo, LocksOnlyWithSoundConnections) {
    // Input and output may differ in channels, here 6 and 2, but not in rate. The output may be
    // compressed where the input may not, and has to hold at least the input's 480 frames.
    const std::pair<Connections, HRESULT> cases[] = {
        {{}, S_OK},
        {{.input = plain(WAVE_FORMAT_IEEE_FLOAT, 32), .outputFrames = 481}, S_OK},
        {{.output = extensible(kAc3, 16)}, S_OK},
        {{.inputCount = 0}, APOERR_NUM_CONNECTIONS_INVALID},
        {{.outputCount = 2}, APOERR_NUM_CONNECTIONS_INVALID},
        {{.nullDescriptor = true}, E_POINTER},
        {{.input = nullptr}, E_POINTER},
        {{.input = extensible(kAc3, 16)}, APOERR_INVALID_CONNECTION_FORMAT},
        {{.input = extensible(kFloat, 64)}, APOERR_INVALID_CONNECTION_FORMAT},
        {{.input = extensible(kFloat, 32, 48000, 0)}, APOERR_INVALID_CONNECTION_FORMAT},
        {{.output = extensible(kPcm, 32)}, APOERR_INVALID_CONNECTION_FORMAT},
        {{.output = extensible(kFloat, 32, 44100)}, APOERR_INVALID_CONNECTION_FORMAT},
        {{.outputFrames = 479}, APOERR_INVALID_OUTPUT_MAXFRAMECOUNT},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(&row - cases);
        const auto apo = makeCom<BareApo>();
        apo->Initialize(0, nullptr);
        EXPECT_EQ(row.first.lock(*apo), row.second);
        // A refused lock has to leave the object unlocked.
        EXPECT_EQ(apo->UnlockForProcess(), row.second == S_OK ? S_OK : APOERR_ALREADY_UNLOCKED);
    }
}

TEST(BaseApo, RefusesStepsOutOfOrder) {
    const auto apo = makeCom<BareApo>();
    const Connections connections;
    UINT32 channels = 0;
    EXPECT_EQ(connections.lock(*apo), APOERR_NOT_INITIALIZED);
    EXPECT_EQ(apo->Initialize(0, nullptr), S_OK);
    EXPECT_EQ(apo->Initialize(0, nullptr), APOERR_ALREADY_INITIALIZED);
    EXPECT_EQ(apo->GetInputChannelCount(&channels), APOERR_NOT_INITIALIZED);

    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(connections.lock(*apo), S_OK);
        EXPECT_EQ(connections.lock(*apo), APOERR_APO_LOCKED);
        EXPECT_EQ(apo->GetInputChannelCount(&channels), S_OK);
        // The descriptors made in lock() are gone by now, so the base class must have kept the
        // count.
        EXPECT_EQ(channels, 6u);
        EXPECT_EQ(apo->UnlockForProcess(), S_OK);
        EXPECT_EQ(apo->UnlockForProcess(), APOERR_ALREADY_UNLOCKED);
    }
}

}  // namespace
}  // namespace qvapo::test
