#include "Module/External/APOCoClassInterface.h"

#include "Platform/Apo/MediaType.h"

namespace qvapo {
namespace {

HRESULT ComGetInterfaceOut(const UNCOMPRESSEDAUDIOFORMAT* record, ComPtr<IAudioMediaType>& type) {
    return CreateAudioMediaTypeFromUncompressedAudioFormat(record, type.put());
}

HRESULT ComFillInfoRecord(UNCOMPRESSEDAUDIOFORMAT& record, IAudioMediaType* type) {
    if (!type)
        return E_POINTER;
    record = {};
    return type->GetUncompressedAudioFormat(&record);
}

HRESULT unlessAbsent(HRESULT queryResult) { return queryResult == E_NOINTERFACE ? S_OK : queryResult; }

}  // namespace

HRESULT APOCoClassInterface::InitializeHostedAPO(void* initData) {
    Interfaces found;
    HRESULT result = query(found.apo);
    if (SUCCEEDED(result))
        result = found.apo->Initialize(sizeof(APOInitSystemEffects), static_cast<BYTE*>(initData));
    if (SUCCEEDED(result))
        result = query(found.realTime);
    if (SUCCEEDED(result))
        result = query(found.configuration);
    if (SUCCEEDED(result))
        result = unlessAbsent(query(found.notifications));
    if (SUCCEEDED(result))
        result = unlessAbsent(query(found.customFormats));
    if (SUCCEEDED(result))
        result = RefreshRegistrationFlags(found.apo.get());
    if (result == S_OK)
        hosted_ = found;
    return result;
}

HRESULT APOCoClassInterface::RefreshRegistrationFlags(IAudioProcessingObject* apo) {
    APO_REG_PROPERTIES* properties = nullptr;
    const HRESULT result = apo->GetRegistrationProperties(&properties);
    const CoTaskMemPtr<APO_REG_PROPERTIES> owner(properties);
    if (SUCCEEDED(result) && properties)
        flags_ = properties->Flags;
    return result;
}

HRESULT APOCoClassInterface::IsFormatSupported(bool inputSide, const UNCOMPRESSEDAUDIOFORMAT* input,
                                               const UNCOMPRESSEDAUDIOFORMAT* output, bool includeOpposite,
                                               UNCOMPRESSEDAUDIOFORMAT* suggested) {
    if (!hosted_.apo)
        return APOERR_NOT_INITIALIZED;

    ComPtr<IAudioMediaType> requested, opposite, answer;
    HRESULT result = ComGetInterfaceOut(inputSide ? input : output, requested);
    if (SUCCEEDED(result) && includeOpposite)
        result = ComGetInterfaceOut(inputSide ? output : input, opposite);
    if (FAILED(result))
        return result;

    result = inputSide ? hosted_.apo->IsInputFormatSupported(opposite.get(), requested.get(), answer.put())
                       : hosted_.apo->IsOutputFormatSupported(opposite.get(), requested.get(), answer.put());
    if (result == S_FALSE && suggested)
        ComFillInfoRecord(*suggested, answer.get());
    return result;
}

HRESULT APOCoClassInterface::LockForProcess(APO_CONNECTION_DESCRIPTOR inputConnection,
                                            APO_CONNECTION_DESCRIPTOR outputConnection,
                                            const UNCOMPRESSEDAUDIOFORMAT* input,
                                            const UNCOMPRESSEDAUDIOFORMAT* output) {
    if (!hosted_.configuration)
        return APOERR_NOT_INITIALIZED;

    ComPtr<IAudioMediaType> inputType, outputType;
    HRESULT result = ComGetInterfaceOut(input, inputType);
    if (SUCCEEDED(result))
        result = ComGetInterfaceOut(output, outputType);
    if (FAILED(result))
        return result;

    inputConnection.pFormat = inputType.get();
    outputConnection.pFormat = outputType.get();
    APO_CONNECTION_DESCRIPTOR* inputs[] = {&inputConnection};
    APO_CONNECTION_DESCRIPTOR* outputs[] = {&outputConnection};
    return hosted_.configuration->LockForProcess(1, inputs, 1, outputs);
}

HRESULT APOCoClassInterface::UnlockForProcess() {
    return hosted_.configuration ? hosted_.configuration->UnlockForProcess() : APOERR_NOT_INITIALIZED;
}

HRESULT APOCoClassInterface::OnPropertyValueChanged(LPCWSTR deviceId, PROPERTYKEY key) {
    return hosted_.notifications ? hosted_.notifications->OnPropertyValueChanged(deviceId, key) : S_OK;
}

}  // namespace qvapo
