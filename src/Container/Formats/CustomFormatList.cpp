#include "Container/Formats/CustomFormatList.h"

#include "Platform/Apo/MediaType.h"
#include "Platform/Com/TaskString.h"

namespace qvapo {

HRESULT CustomFormatList::gather(Modules modules, UINT* count) {
    if (!count)
        return E_POINTER;
    *count = 0;
    formats_.clear();
    for (const auto& module : modules)
        module->GetCustomFormats(formats_);
    *count = static_cast<UINT>(formats_.size());
    return S_OK;
}

HRESULT CustomFormatList::format(UINT index, IAudioMediaType** format) const {
    if (index >= formats_.size())
        return E_INVALIDARG;
    const WAVEFORMATEXTENSIBLE& wave = formats_[index].format;
    return CreateAudioMediaType(&wave.Format, sizeof wave, format);
}

HRESULT CustomFormatList::displayName(UINT index, LPWSTR* text) const {
    return index < formats_.size() ? copyToTaskString(formats_[index].displayName, text) : E_INVALIDARG;
}

}  // namespace qvapo
