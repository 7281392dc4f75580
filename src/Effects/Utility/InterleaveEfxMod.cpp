#include "Effects/Utility/InterleaveEfxMod.h"

#include <algorithm>

namespace qvapo {
namespace {

/// Negotiation does not notice when SetFormats() refuses a pair, so no such pair may be on offer: the
/// module would run on its previous formats, with a buffer of their size.
HRESULT keepCompatible(HRESULT result, const EfxFormat& proposed, FormatList& list) {
    std::erase_if(list.formats,
                  [&](const EfxFormat& format) { return !compatibleFormats(format, proposed); });
    return result;
}

}  // namespace

HRESULT CInterleaveEfxMod::SetFormats(EfxFormat in, EfxFormat out) {
    return out.interleaved && compatibleFormats(in, out) ? storeFormats(in, out) : E_FAIL;
}

HRESULT CInterleaveEfxMod::GetSupportedInputFormats(EfxFormat proposed, FormatList& list) {
    return keepCompatible(listEitherForm(MaskList::Extended, proposed, list), proposed, list);
}

HRESULT CInterleaveEfxMod::GetSupportedOutputFormats(EfxFormat proposed, FormatList& list) {
    return keepCompatible(listInterleaved(MaskList::Extended, proposed, list), proposed, list);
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
