#include "Effects/Utility/InterleaveEfxMod.h"

#include <algorithm>

namespace qvapo {

HRESULT CInterleaveEfxMod::SetFormats(EfxFormat in, EfxFormat out) {
    return out.interleaved && compatibleFormats(in, out) ? storeFormats(in, out) : E_FAIL;
}

HRESULT CInterleaveEfxMod::GetSupportedInputFormats(EfxFormat proposed, FormatList& list) {
    return listEitherForm(MaskList::Extended, proposed, list);
}

HRESULT CInterleaveEfxMod::GetSupportedOutputFormats(EfxFormat proposed, FormatList& list) {
    return listInterleaved(MaskList::Extended, proposed, list);
}

HRESULT CInterleaveEfxMod::prepare() {
    work_ = WorkBuffer(CopyFormatFillMask(inFormat_, outFormat_), {.frames = frameCount_});
    return S_OK;
}

HRESULT CInterleaveEfxMod::Process(uint32_t frames, EfxBuffer& buffer) {
    if (inFormat_.interleaved)
        return pull(frames, buffer);

    work_.clear();  // some modules add into their output
    const HRESULT result = pullInto(work_, frames, buffer);
    if (SUCCEEDED(result)) {
        interleaveChannels(buffer.data[0], inFormat_.channelCount, ChannelList(work_.descriptor()), 0,
                           std::min(buffer.frames, frames));
    }
    return result;
}

}  // namespace qvapo
