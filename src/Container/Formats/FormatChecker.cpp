#include "Container/Formats/FormatChecker.h"

#include "Container/Chain/BlockPlan.h"
#include "Container/Chain/Negotiation.h"
#include "Container/Formats/MediaTypes.h"

namespace qvapo {
namespace {

/// What an AC-3 output is taken to be made from when the engine names no input.
constexpr uint32_t kAc3SourceChannels = 6;

EfxFormat toEfxFormat(IAudioMediaType* type) {
    EfxFormat format;
    MediaTypeToEfxFormat(type, format);
    return format;
}

bool isContainerFormat(IAudioMediaType* type) {
    return ((IsFloat32MediaType(type) && !IsCompressedMediaType(type)) || IsAc3MediaType(type)) &&
           isStreamFormat(toEfxFormat(type));
}

EfxFormat assumedInputFor(EfxFormat output) {
    if (output.isAc3) {
        output.isAc3 = false;
        output.channelCount = kAc3SourceChannels;
    }
    return output;
}

HRESULT accept(IAudioMediaType* requested, IAudioMediaType** supported) {
    *supported = ComPtr(requested).detach();
    return S_OK;
}

HRESULT suggest(const std::optional<EfxFormat>& proposal, IAudioMediaType** supported) {
    if (!proposal || !isStreamFormat(*proposal))
        return APOERR_FORMAT_NOT_SUPPORTED;
    *supported = CreateFloatMediaType(*proposal).detach();
    return *supported ? S_FALSE : E_OUTOFMEMORY;
}

}  // namespace

bool isStreamFormat(const EfxFormat& format) {
    return format.channelCount > 0 && kStreamRates.contains(format.sampleRate);
}

/// Judges the opposite format if there is one, else the requested one. Only the kinds next to the device
/// may put out AC-3, and only they take any channel layout.
HRESULT FormatChecker::checkForKind(Side side, IAudioMediaType* opposite, IAudioMediaType* requested) const {
    IAudioMediaType* judged = opposite ? opposite : requested;
    const bool judgingOutput = (side == Side::Output) == (opposite == nullptr);
    const bool atDevice = kind_ == ContainerKind::GFX || kind_ == ContainerKind::EFX;

    if (atDevice && judgingOutput && IsAc3MediaType(judged))
        return S_OK;
    if (IsCompressedMediaType(opposite))
        return E_FAIL;
    const bool taken = IsFloat32MediaType(judged) && (atDevice || IsValidChannelLayout(judged));
    return taken ? S_OK : APOERR_FORMAT_NOT_SUPPORTED;
}

HRESULT FormatChecker::checkQuestion(Side side, const EffectChain* chain, IAudioMediaType* opposite,
                                     IAudioMediaType* requested, IAudioMediaType** supported) const {
    if (!supported)
        return E_POINTER;
    *supported = nullptr;
    if (!requested)
        return E_POINTER;
    if (const HRESULT result = checkForKind(side, opposite, requested); FAILED(result))
        return result;
    if (!chain)
        return E_FAIL;
    return opposite && !isContainerFormat(opposite) ? APOERR_FORMAT_NOT_SUPPORTED : S_OK;
}

HRESULT FormatChecker::checkInput(const EffectChain* chain, IAudioMediaType* opposite,
                                  IAudioMediaType* requested, IAudioMediaType** supported) const {
    if (const HRESULT result = checkQuestion(Side::Input, chain, opposite, requested, supported);
        FAILED(result))
        return result;

    const EfxFormat input = toEfxFormat(requested);
    const EfxFormat output = opposite ? toEfxFormat(opposite) : input;
    if (isContainerFormat(requested) && NegotiateInputFormat(chain->modules(), input, output, Apply::No))
        return accept(requested, supported);
    return suggest(ProposeInputFormats(chain->modules(), input, output), supported);
}

HRESULT FormatChecker::checkOutput(const EffectChain* chain, IAudioMediaType* opposite,
                                   IAudioMediaType* requested, IAudioMediaType** supported) {
    if (kind_ == ContainerKind::GFX)
        ac3Output_ = IsAc3MediaType(requested);
    if (const HRESULT result = checkQuestion(Side::Output, chain, opposite, requested, supported);
        FAILED(result))
        return result;

    const EfxFormat output = toEfxFormat(requested);
    const EfxFormat input = opposite ? toEfxFormat(opposite) : assumedInputFor(output);
    if (isContainerFormat(requested) &&
        NegotiateOutputFormat(chain->modules(), input, output, Apply::No, outputMode()))
        return accept(requested, supported);
    return suggest(ProposeOutputFormats(chain->modules(), input, output), supported);
}

}  // namespace qvapo
