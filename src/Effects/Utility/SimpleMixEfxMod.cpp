#include "Effects/Utility/SimpleMixEfxMod.h"

#include <algorithm>

#include "DSP/LumoDSP/Utility/PlainMixes.h"
#include "Module/PlayedSpeakers.h"

namespace qvapo {
namespace {

constexpr uint32_t kLayouts[] = {kMaskMono,    kMaskStereo,      kMask3Point0,     kMask3Point1,
                                 kMaskQuad,    kMaskSurround,    kMask5Point1Side, kMask5Point1,
                                 kMask6Point1, kMask6Point1Side, kMask7Point1};

}  // namespace

CSimpleMixEfxMod::CSimpleMixEfxMod() : ComDerived({.blockSize = 128}) {
    watch(frontPairOnly_.key());
    watch(physicalSpeakers_.key());
}

HRESULT CSimpleMixEfxMod::OnPropertyChanged(PROPERTYKEY key, const PROPVARIANT* value, BOOL* stateChanged) {
    if (frontPairOnly_.accept(key, *value) || physicalSpeakers_.accept(key, *value))
        *stateChanged = TRUE;
    return S_OK;
}

bool CSimpleMixEfxMod::commitSettings() {
    frontPairOnly_.commit(false);
    physicalSpeakers_.commit(false);
    return frontPairOnly_.changed() || physicalSpeakers_.changed();
}

HRESULT CSimpleMixEfxMod::UpdateMix(bool force) {
    if (commitSettings() || force)
        SetMixFormats(inFormat_, outFormat_);
    return S_OK;
}

HRESULT CSimpleMixEfxMod::SetFormats(EfxFormat in, EfxFormat out) {
    commitSettings();  // the speaker mask of this lock is still pending
    requestedMask_ = out.channelMask;
    // The stream runs whatever the answer is, and the formats of an earlier lock would not fit it.
    return effectiveMask() != 0 ? SetMixFormats(in, out) : storeMix(in, out, requestedMask_);
}

HRESULT CSimpleMixEfxMod::SetMixFormats(EfxFormat in, EfxFormat out) {
    return storeMix(in, out, effectiveMask());
}

uint32_t CSimpleMixEfxMod::effectiveMask() const {
    return sharedSpeakers(requestedMask_, physicalSpeakers_.live(), frontPairOnly_.live());
}

HRESULT CSimpleMixEfxMod::storeMix(const EfxFormat& in, const EfxFormat& out, uint32_t speakers) {
    return in.channelMask != 0 && speakers != 0 ? storeLayouts(in, out.withSpeakers(speakers)) : E_FAIL;
}

HRESULT CSimpleMixEfxMod::offerFormats(EfxFormat proposed, FormatList& list) {
    if (proposed.isAc3)
        return E_FAIL;
    if (proposed.channelMask == 0)
        return suggestPerChannel(proposed.withSpeakers(kMaskMono), list);
    if (proposed.interleaved)
        return suggestPerChannel(proposed, list);

    return listLayouts(proposed.sampleRate, kLayouts, list);
}

HRESULT CSimpleMixEfxMod::prepare() {
    input_ = WorkBuffer(inFormat_, {.frames = frameCount_});
    return S_OK;
}

HRESULT CSimpleMixEfxMod::Process(uint32_t frames, EfxBuffer& buffer) {
    if (frames > input_.capacity())
        return E_FAIL;
    const HRESULT result = pullInto(input_, frames, buffer);

    silence(buffer, outFormat_, frames);
    const auto fold = outFormat_.channelCount == 1 ? mix_all_to_each : mix_missing_to_front;
    fold(buffer.realChannels(outFormat_.channelMask), input_.descriptor().realChannels(),
         std::min(buffer.frames, frames));
    return result;
}

}  // namespace qvapo
