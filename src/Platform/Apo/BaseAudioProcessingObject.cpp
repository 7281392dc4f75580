#include "Platform/Apo/BaseAudioProcessingObject.h"

#include "Platform/Apo/MediaType.h"

namespace qvapo {
namespace {

const WAVEFORMATEX* formatOf(const APO_CONNECTION_DESCRIPTOR& connection) {
    return connection.pFormat ? connection.pFormat->GetAudioFormat() : nullptr;
}

bool canConnect(const WAVEFORMATEX& input, const WAVEFORMATEX& output) {
    return isFloat32(input) && (isFloat32(output) || isAc3(output)) && input.nChannels > 0 &&
           output.nChannels > 0 && input.nSamplesPerSec > 0 && input.nSamplesPerSec == output.nSamplesPerSec;
}

}  // namespace

HRESULT CBaseAudioProcessingObject::GetRegistrationProperties(APO_REG_PROPERTIES** properties) {
    if (!properties)
        return E_POINTER;
    *properties = static_cast<APO_REG_PROPERTIES*>(CoTaskMemAlloc(sizeof registration_));
    if (!*properties)
        return E_OUTOFMEMORY;
    **properties = registration_;
    return S_OK;
}

HRESULT CBaseAudioProcessingObject::GetInputChannelCount(UINT32* count) {
    if (!count)
        return E_POINTER;
    if (!locked_)
        return APOERR_NOT_INITIALIZED;
    *count = inputChannels_;
    return S_OK;
}

HRESULT CBaseAudioProcessingObject::validateLock(UINT32 inputCount, APO_CONNECTION_DESCRIPTOR** inputs,
                                                 UINT32 outputCount,
                                                 APO_CONNECTION_DESCRIPTOR** outputs) const {
    if (!initialized_)
        return APOERR_NOT_INITIALIZED;
    if (locked_)
        return APOERR_APO_LOCKED;
    if (inputCount != 1 || outputCount != 1)
        return APOERR_NUM_CONNECTIONS_INVALID;
    if (!inputs || !outputs || !inputs[0] || !outputs[0])
        return E_POINTER;

    const WAVEFORMATEX* input = formatOf(*inputs[0]);
    const WAVEFORMATEX* output = formatOf(*outputs[0]);
    if (!input || !output)
        return E_POINTER;
    if (!canConnect(*input, *output))
        return APOERR_INVALID_CONNECTION_FORMAT;
    if (outputs[0]->u32MaxFrameCount < inputs[0]->u32MaxFrameCount)
        return APOERR_INVALID_OUTPUT_MAXFRAMECOUNT;
    return S_OK;
}

HRESULT CBaseAudioProcessingObject::LockForProcess(UINT32 inputCount, APO_CONNECTION_DESCRIPTOR** inputs,
                                                   UINT32 outputCount, APO_CONNECTION_DESCRIPTOR** outputs) {
    if (const HRESULT result = validateLock(inputCount, inputs, outputCount, outputs); FAILED(result))
        return result;
    const WAVEFORMATEX& input = *formatOf(*inputs[0]);
    inputChannels_ = input.nChannels;
    framesPerSecond_ = static_cast<FLOAT32>(input.nSamplesPerSec);
    locked_ = true;
    return S_OK;
}

HRESULT CBaseAudioProcessingObject::UnlockForProcess() {
    return locked_.exchange(false) ? S_OK : APOERR_ALREADY_UNLOCKED;
}

}  // namespace qvapo
