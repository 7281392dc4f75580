/*
 * Makes two equal channels from a mono signal in two ways. One effect stays within a stereo stream
 * and overwrites the right channel in the caller's buffer once the pull has succeeded. The other
 * changes the channel count: SetFormats records whether the pair is one channel to two, prepare
 * reserves mono_ only for that case, and Process pulls into mono_ and copies the result to both
 * front speakers.
 */
#include "Effects/Spatial/MonoEfxMods.h"

#include "DSP/Primitives/Kernels.h"
#include "Module/Keys/EqDynamicsKeys.h"

namespace qvapo {
namespace {

bool isPlanarWithMask(const EfxFormat& format) { return format.isPlanarFloat() && format.channelMask != 0; }

/// Fails, and suggests the proposal as per-channel float; as stereo if it has no mask.
HRESULT refuse(EfxFormat proposed, FormatList& list) {
    proposed.interleaved = proposed.isAc3 = false;
    list = {{proposed.channelMask == 0 ? proposed.withSpeakers(kMaskStereo) : proposed}};
    return E_FAIL;
}

}  // namespace

CMonoToStereoEfxMod::CMonoToStereoEfxMod() : CSettingsEfxMod({.formats = Formats::PlanarFloat}) {
    watch(QVPKEY_ORIM_Limiter_Enable);
}

HRESULT CMonoToStereoEfxMod::Process(uint32_t frames, EfxBuffer& buffer) {
    const HRESULT result = pull(frames, buffer);
    if (SUCCEEDED(result)) {
        const SpeakerSet channels = buffer.realChannels();
        dsp_buffer_copy(channels[kFrontRight], channels[kFrontLeft], frames);
    }
    return result;
}

HRESULT CMono2StereoEfxMod::SetFormats(EfxFormat in, EfxFormat out) {
    const bool accepted = differOnlyInLayout(in, out) && in.channelCount != out.channelCount &&
                          (in.channelCount == 1 || out.channelCount == 2);
    // A refused pair clears the flag too, so that none is left over from earlier formats.
    converting_ = accepted && in.channelCount == 1 && out.channelCount == 2;
    return accepted ? storeFormats(in, out) : E_FAIL;
}

HRESULT CMono2StereoEfxMod::GetSupportedInputFormats(EfxFormat proposed, FormatList& list) {
    if (!isPlanarWithMask(proposed) || proposed.channelCount == 1)
        return refuse(proposed, list);
    // The proposal is the format at the other end: two channels there can come from mono, which is
    // converted, or from stereo.
    return proposed.channelCount == 2
               ? listLayouts(proposed.sampleRate, std::array{kMaskMono, kMaskStereo}, list)
               : CBaseAPOEfxMod::GetSupportedInputFormats(proposed, list);
}

HRESULT CMono2StereoEfxMod::GetSupportedOutputFormats(EfxFormat proposed, FormatList& list) {
    if (!isPlanarWithMask(proposed))
        return refuse(proposed, list);
    return proposed.channelCount == 1 ? listLayouts(proposed.sampleRate, std::array{kMaskStereo}, list)
                                      : CBaseAPOEfxMod::GetSupportedOutputFormats(proposed, list);
}

HRESULT CMono2StereoEfxMod::prepare() {
    if (converting_)
        mono_ = WorkBuffer(inFormat_, {.frames = frameCount_});
    return S_OK;
}

HRESULT CMono2StereoEfxMod::Process(uint32_t frames, EfxBuffer& buffer) {
    if (!converting_)
        return pull(frames, buffer);
    // Upstream delivers one channel, so it gets a buffer of that format instead of the caller's
    // stereo one. If it fails, nothing is copied.
    const HRESULT result = pullInto(mono_, frames, buffer);
    if (SUCCEEDED(result)) {
        for (const SpeakerSlot slot : {kFrontLeft, kFrontRight})
            dsp_buffer_copy(buffer.data[slot], mono_.samples().data(), frames);
    }
    return result;
}

}  // namespace qvapo
