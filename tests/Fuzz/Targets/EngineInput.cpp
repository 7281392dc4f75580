// What the audio engine hands a container: the init structure, the endpoint's identity, and formats.

#include <algorithm>
#include <bit>
#include <limits>
#include <optional>

#include "Container/CreateContainer.h"
#include "Container/Device/DevicePath.h"
#include "Container/Formats/StreamFormats.h"
#include "Engine/Stream.h"
#include "Fuzz/Targets/Targets.h"
#include "Module/Keys/CommonKeys.h"
#include "Module/Keys/DeviceKeys.h"
#include "Platform/Apo/MediaType.h"
#include "Rows/Rows.h"

namespace qvapo::test {
namespace {

ContainerKind takeKind(std::string_view& input) {
    return static_cast<ContainerKind>(take<uint8_t>(input) % static_cast<uint32_t>(ContainerKind::AECMFX));
}

/// Any number, mostly of the type that the keys expect.
PropVariant takeNumber(std::string_view& input) {
    const auto bits = take<uint32_t>(input);
    const PropVariant values[] = {bits, bits, bits, static_cast<int32_t>(bits), L"1", PropVariant()};
    return takeOneOf(input, values);
}

/// Pointers cannot be made up, so each is either sound or null.
template <class Init>
std::vector<BYTE> takeInitStructure(std::string_view& input, engine::Stream& stream,
                                    IMMDeviceCollection* devices) {
    const auto nulls = take<uint8_t>(input);
    Init init{.APOInit = take<APOInitBaseStruct>(input)};
    init.pAPOEndpointProperties = nulls & 1 ? nullptr : &stream.endpoint().store(Store::Endpoint);
    init.pDeviceCollection = nulls & 2 ? nullptr : devices;
    if constexpr (!std::is_same_v<Init, APOInitSystemEffects3>)
        init.pAPOSystemEffectsProperties = nulls & 4 ? nullptr : &stream.endpoint().store(Store::Effects);
    const GUID modes[] = {AUDIO_SIGNALPROCESSINGMODE_DEFAULT, AUDIO_SIGNALPROCESSINGMODE_RAW,
                          AUDIO_SIGNALPROCESSINGMODE_SPEECH, init.APOInit.clsid};
    const GUID mode = takeOneOf(input, modes);
    const auto index = take<uint8_t>(input);
    if constexpr (!std::is_same_v<Init, APOInitSystemEffects>) {
        init.AudioProcessingMode = mode;
        init.nSoftwareIoDeviceInCollection = init.nSoftwareIoConnectorIndex = index;
        init.InitializeForDiscoveryOnly = nulls & 8;
    }
    const auto* bytes = reinterpret_cast<const BYTE*>(&init);
    return {bytes, bytes + sizeof init};
}

bool isInitSize(size_t bytes) {
    return bytes == sizeof(APOInitSystemEffects) || bytes == sizeof(APOInitSystemEffects2) ||
           bytes == sizeof(APOInitSystemEffects3);
}

/// The first row whose name does not sort before the next line.
const Row& takeRow(std::string_view& input) {
    static const RowList rows = allRows();
    const std::string_view name = input.substr(0, input.find('\n'));
    input.remove_prefix(std::min(name.size() + 1, input.size()));
    const auto row = std::ranges::find_if(rows, [&](const Row& r) { return r.name >= name; });
    return row == rows.end() ? rows.back() : *row;
}

/// Each of the next bytes flips bits of the format, so that zeros leave it as it is.
WAVEFORMATEXTENSIBLE takeVariation(std::string_view& input, WAVEFORMATEXTENSIBLE format) {
    for (std::byte& byte : std::as_writable_bytes(std::span(&format, 1)))
        byte ^= take<std::byte>(input);
    return format;
}

/// Null if the bytes are no format at all.
ComPtr<IAudioMediaType> mediaTypeOf(const WAVEFORMATEXTENSIBLE& format) {
    ComPtr<IAudioMediaType> type;
    if (SUCCEEDED(CreateAudioMediaType(&format.Format, sizeof format, type.put()))) {
        StreamFormat streamFormat;
        toStreamFormat(*type->GetAudioFormat(), streamFormat);
    }
    return type;
}

void askAbout(IAudioProcessingObject& apo, IAudioMediaType* opposite, IAudioMediaType* requested) {
    for (const auto check : {&IAudioProcessingObject::IsInputFormatSupported,
                             &IAudioProcessingObject::IsOutputFormatSupported}) {
        ComPtr<IAudioMediaType> supported;
        const HRESULT result = (apo.*check)(opposite, requested, supported.put());
        require(SUCCEEDED(result) == static_cast<bool>(supported), "an answer comes with a format");
    }
}

/// Beyond this a lock may well succeed, but with more memory than a fuzzer is given.
bool isModest(const WAVEFORMATEX& format) {
    return format.nSamplesPerSec <= 1'000'000 && format.nChannels <= 40;
}

size_t samplesFor(const WAVEFORMATEX& format, size_t frames) {
    return (frames * format.nChannels * format.wBitsPerSample + 31) / 32;
}

/// Noise of a block, brought down to subnormal size if the next byte is odd, with a few samples after that
/// that are not finite, huge or subnormal. Zeros leave the noise as it is.
Signal takeSamples(std::string_view& input, size_t count) {
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    constexpr float kLargest = std::numeric_limits<float>::max();
    constexpr float kBadSamples[] = {std::numeric_limits<float>::quiet_NaN(),
                                     kInfinity,
                                     -kInfinity,
                                     std::numeric_limits<float>::denorm_min(),
                                     -1e-40f,
                                     kLargest,
                                     -kLargest,
                                     1e30f};
    constexpr double kSubnormalPeak = 1e-40;
    Signal samples = noise(count, take<uint8_t>(input) % 2 == 1 ? kSubnormalPeak : 0.25);
    for (auto bad = take<uint8_t>(input) % 8; bad > 0 && !samples.empty(); --bad) {
        const size_t at = take<uint16_t>(input) % samples.size();
        samples[at] = takeOneOf(input, kBadSamples);
    }
    return samples;
}

bool sameBits(const Signal& a, const Signal& b) {
    const auto bits = [](float x) { return std::bit_cast<uint32_t>(x); };
    return std::ranges::equal(a, b, {}, bits, bits);
}

}  // namespace

void fuzzInitialization(std::string_view input) {
    const ContainerKind kind = takeKind(input);
    const auto shape = take<uint8_t>(input);
    const auto endpoint = makeCom<engine::Endpoint>(
        EndpointOptions{.flow = shape & 1 ? eCapture : eRender, .hasSecondStore = (shape & 2) != 0});
    const auto devices = makeCom<engine::DeviceCollection>(std::vector((shape >> 2 & 3) ^ 1, endpoint));
    engine::Stream stream(createContainer(kind), endpoint);

    constexpr decltype(&takeInitStructure<APOInitSystemEffects>) kStructures[] = {
        takeInitStructure<APOInitSystemEffects3>, takeInitStructure<APOInitSystemEffects2>,
        takeInitStructure<APOInitSystemEffects>};
    std::vector<BYTE> init = takeOneOf(input, kStructures)(input, stream, devices.get());
    if (const size_t size = take<uint8_t>(input); size > 0 && !isInitSize(size - 1))
        init.resize(size - 1);

    engine::PropertyStore& store = endpoint->store(Store::Endpoint);
    for (const PROPERTYKEY& key : {kFormFactorKey, PKEY_QV_ConfigID, PKEY_QV_FeatureMask, PKEY_QV_LogLevel,
                                   PKEY_QV_LogMode, PKEY_QV_CrossfadeTimeMs, PKEY_QV_SecondTimeMs})
        store.write(key, takeNumber(input));
    const std::wstring path(input.begin(), input.end());
    store.write(PKEY_Endpoint_DevicePath, PropVariant(path));
    for (const auto& hardware : {parseDevicePath(path), parseDeviceInstance(path)})
        require(!hardware || sameHardware(*hardware, *hardware), "hardware is the same as itself");

    const HRESULT result = stream.container<IAudioProcessingObject>()->Initialize(init.size(), init.data());
    require(FAILED(result) || isInitSize(init.size()), "an unknown structure is refused");
    stream.effects();
    constexpr uint32_t kFrames = 480;
    if (SUCCEEDED(stream.lock(stereo(48000), stereo(48000), kFrames))) {
        require(SUCCEEDED(result), "only an initialised container locks");
        Signal samples = noise(2 * kFrames, 0.25);
        stream.process(samples.data(), samples.data(), kFrames);
        require(allFinite(samples), "the output is finite");
    }
}

/// Varies the formats of one of the conformance rows, so that every module meets them while it is on, and
/// the samples, so that every module meets what is not finite or subnormal. A stream that the container
/// passes by its chain is the engine's own, and comes back as it went in, bit for bit.
void fuzzFormats(std::string_view input) {
    Row row = takeRow(input);
    row.options.lock = false;
    const uint32_t maxFrames = take<uint16_t>(input) % 4096;
    const uint32_t lastFrames = take<uint16_t>(input) % (maxFrames + 1);
    const auto variationOf = [](const Format& format, std::string_view& bytes) {
        return takeVariation(bytes, *asExtensible(*engine::makeMediaType(format)->GetAudioFormat()));
    };
    std::string_view sameBytes = input;
    const WAVEFORMATEXTENSIBLE in = variationOf(row.formats.input, sameBytes);
    const WAVEFORMATEXTENSIBLE alike = variationOf(row.formats.output, input);
    const WAVEFORMATEXTENSIBLE out = takeVariation(input, alike);
    const ComPtr<IAudioMediaType> inType = mediaTypeOf(in);
    const ComPtr<IAudioMediaType> outType = mediaTypeOf(out);

    RowChain chain(row);
    const auto apo = chain->as<IAudioProcessingObject>();
    askAbout(*apo, nullptr, inType.get());
    askAbout(*apo, outType.get(), inType.get());
    askAbout(*apo, inType.get(), outType.get());
    if (!isModest(in.Format) || !isModest(out.Format))
        return;

    APO_CONNECTION_DESCRIPTOR source{APO_CONNECTION_BUFFER_TYPE_EXTERNAL, 0, maxFrames, inType.get()};
    APO_CONNECTION_DESCRIPTOR target{APO_CONNECTION_BUFFER_TYPE_EXTERNAL, 0, maxFrames, outType.get()};
    APO_CONNECTION_DESCRIPTOR* sources[] = {&source};
    APO_CONNECTION_DESCRIPTOR* targets[] = {&target};
    if (FAILED(chain->as<IAudioProcessingObjectConfiguration>()->LockForProcess(1, sources, 1, targets)))
        return;
    chain->latency();
    const std::optional<bool> passedBy = chain->passesBy();
    require(passedBy.has_value(), "the lock says whether the stream passes by the chain");
    // The last call brings out whatever the first two left in the chain's memory.
    for (const uint32_t frames : {maxFrames, lastFrames, maxFrames}) {
        Signal samples = takeSamples(input, samplesFor(in.Format, frames));
        const Signal sent = samples;
        Signal output(samplesFor(out.Format, frames));
        chain->stream().process(samples.data(), output.data(), frames);
        if (*passedBy)
            require(sameBits(output, sent), "a stream passed by comes back bit for bit");
        else
            require(isAc3(out.Format) || allFinite(output), "the output is finite");
    }
    chain->unlock();
}

}  // namespace qvapo::test
