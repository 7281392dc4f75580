#include "Effects/Utility/EncoderEfxMod.h"

#include <cstring>

#include "Module/Keys/UtilityKeys.h"
#include "Platform/Apo/MediaType.h"

namespace qvapo {
namespace {

/// The values of PKEY_QV_EncoderType.
constexpr uint32_t kDtsInteractive = 1;
constexpr uint32_t kDolbyDigitalLive = 2;

/// One coded frame, in units of 100 ns: 512 and 1536 samples.
constexpr uint32_t kDtsLatency = 106667;
constexpr uint32_t kDolbyLatency = 320000;

constexpr uint32_t kRate = 48000;
constexpr uint32_t kInputChannels = 6;

/// On S/PDIF, the coded stream travels in the place of 16-bit stereo.
constexpr uint16_t kCarrierChannels = 2;
constexpr uint16_t kCarrierBits = 16;
constexpr UNCOMPRESSEDAUDIOFORMAT kCarrier{KSDATAFORMAT_SUBTYPE_IEC61937_DOLBY_DIGITAL,
                                           kCarrierChannels,
                                           kCarrierBits / 8,
                                           kCarrierBits,
                                           kRate,
                                           kMaskStereo};

}  // namespace

CEncoderEfxMod::CEncoderEfxMod() { watch(PKEY_QV_EncoderType); }

HRESULT CEncoderEfxMod::SetEncoderInitData(void* initData) {
    initData_ = initData;
    return S_OK;
}

HRESULT CEncoderEfxMod::ConfigureEncoder(void* value, uint32_t nodeId) {
    if (nodeId != kDolbyDigitalLiveNode && nodeId != kDtsInteractiveNode)
        return CoClassInterface::kUnavailable;
    ExternalProcessor& encoder =
        nodeId == kDtsInteractiveNode ? static_cast<ExternalProcessor&>(dts_) : dolby_;
    return value ? encoder.Create(value, TRUE) : encoder.Create(initData_, FALSE);
}

HRESULT CEncoderEfxMod::Initialize(IAPOPropertyMgr* properties) {
    // An encoder that is not installed is no failure.
    dolby_.Create(initData_, FALSE);
    dts_.Create(initData_, FALSE);
    if (const HRESULT result = CBaseAPOEfxMod::Initialize(properties); FAILED(result))
        return result;

    const auto stored = readVariant(PKEY_QV_EncoderType);
    const auto type = stored ? valueOf<uint32_t>(*stored) : std::nullopt;
    offersAc3_ = type.has_value();
    if (type == kDtsInteractive)
        select(dts_, kDtsLatency);
    else if (type == kDolbyDigitalLive)
        select(dolby_, kDolbyLatency);
    return S_OK;
}

void CEncoderEfxMod::select(ExternalProcessor& encoder, uint32_t latency) {
    if (encoder.isCreated()) {
        selected_ = &encoder;
        selectedLatency_ = latency;
    }
}

HRESULT CEncoderEfxMod::SetFormats(EfxFormat in, EfxFormat out) {
    if (!in.interleaved || !out.interleaved)
        return E_FAIL;
    encoding_ = out.isAc3 && in.channelCount == kInputChannels;
    return storeFormats(in, out);
}

HRESULT CEncoderEfxMod::GetSupportedInputFormats(EfxFormat proposed, FormatList& list) {
    if (!offersAc3_ || !proposed.interleaved || !proposed.isAc3)
        return CBaseAPOEfxMod::GetSupportedInputFormats(proposed, list);
    list = {};
    for (const uint32_t mask : {kMask5Point1, kMask5Point1Side, 0u})
        list.formats.push_back({.sampleRate = kRate,
                                .channelCount = kInputChannels,
                                .channelMask = mask,
                                .interleaved = true,
                                .bitsPerSample = 32});
    return S_OK;
}

HRESULT CEncoderEfxMod::GetSupportedOutputFormats(EfxFormat proposed, FormatList& list) {
    if (offersAc3_ && (!proposed.interleaved || proposed.isAc3))
        return E_FAIL;
    if (!offersAc3_ || proposed.channelCount != kInputChannels)
        return CBaseAPOEfxMod::GetSupportedOutputFormats(proposed, list);

    BuildSupportedFormats(MaskList::Extended, proposed, list);
    for (const uint32_t mask : {kMaskStereo, 0u})
        list.formats.push_back({.sampleRate = kRate,
                                .channelCount = kCarrierChannels,
                                .channelMask = mask,
                                .interleaved = true,
                                .bitsPerSample = kCarrierBits,
                                .isAc3 = true});
    return S_OK;
}

void CEncoderEfxMod::UpdateCustomFormat() {
    if (dolby_.isCreated())
        customFormatName_ =
            dts_.isCreated() ? L"Dolby Digital Live / DTS Interactive" : L"Dolby Digital Live";
    else
        customFormatName_ = dts_.isCreated() ? L"DTS Interactive" : nullptr;
}

HRESULT CEncoderEfxMod::GetCustomFormats(std::vector<CustomFormat>& formats) {
    if (customFormatName_)
        formats.push_back({makeExtensibleFormat(kCarrier.guidFormatType, kRate, kCarrierChannels,
                                                kCarrierBits, kMaskStereo),
                           customFormatName_});
    return S_OK;
}

uint32_t CEncoderEfxMod::GetLatency() {
    latency_ = upstream_ && encoding_ ? selectedLatency_ : 0;
    return latency_;
}

HRESULT CEncoderEfxMod::prepare() {
    work_ = WorkBuffer(CopyFormatFillMask(inFormat_, outFormat_), {.frames = frameCount_});
    return S_OK;
}

// Both encoders are told, whichever of them is selected.
void CEncoderEfxMod::start() {
    const UNCOMPRESSEDAUDIOFORMAT input = describeFloatStream(kRate, kInputChannels, inFormat_.channelMask);
    if (encoding_ && SUCCEEDED(dolby_.SetFormats(input, kCarrier)))
        dts_.SetFormats(input, kCarrier);
}

HRESULT CEncoderEfxMod::Process(uint32_t frames, EfxBuffer& buffer) {
    // Upstream may write into the caller's buffer only if its frames fit there.
    if (!encoding_ && inFormat_.bytesPerFrame() == outFormat_.bytesPerFrame())
        return pull(frames, buffer);

    const HRESULT result = pullInto(work_, frames, buffer);
    if (FAILED(result))
        return result;
    if (encoding_ && selected_)
        selected_->Process(work_.descriptor().data[0], buffer.data[0], frames);
    else
        std::memset(buffer.data[0], 0, size_t{frames} * outFormat_.bytesPerFrame());
    return result;
}

}  // namespace qvapo
