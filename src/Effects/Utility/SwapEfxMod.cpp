/*
 * Pulls a block from the module before it and, while active, exchanges the samples of each left
 * and right pair in place.
 */
#include "Effects/Utility/SwapEfxMod.h"

#include <algorithm>
#include <utility>

#include "Module/Keys/UtilityKeys.h"

namespace qvapo {
namespace {

constexpr GUID kEffectSwap = makeGuid("{B8EC75BA-00ED-434C-A732-064A0F00788E}");

constexpr std::pair<SpeakerSlot, SpeakerSlot> kPairs[] = {
    {kFrontLeft, kFrontRight},
    {kBackLeft, kBackRight},
    {kFrontLeftOfCentre, kFrontRightOfCentre},
    {kSideLeft, kSideRight},
};

}  // namespace

CSwapEfxMod::CSwapEfxMod()
    : CSettingsEfxMod({.blockSize = 128, .formats = Formats::PlanarFloatOrSuggest, .effect = kEffectSwap}) {
    bindEnable(PKEY_QV_SwapTestmix);
}

HRESULT CSwapEfxMod::Process(uint32_t frames, EfxBuffer& buffer) {
    const HRESULT result = pull(frames, buffer);
    if (FAILED(result) || !active())
        return result;

    const SpeakerSet channels = buffer.realChannels();
    // The smaller count bounds the swap, so samples beyond what was asked for or delivered stay as
    // they are.
    const uint32_t delivered = std::min(buffer.frames, frames);
    for (const auto& [left, right] : kPairs) {
        // A pair with one side absent is left alone, because the swap needs both buffers.
        if (channels[left] && channels[right])
            std::swap_ranges(channels[left], channels[left] + delivered, channels[right]);
    }
    return result;
}

}  // namespace qvapo
