#include "Effects/Spatial/TavonEfxMod.h"

#include <algorithm>

#include "Module/EffectTypes.h"

namespace qvapo {

CTavonEfxMod::CTavonEfxMod() : CSurroundHostEfxMod(GUID{}) {
    bind(generation_, upmix_, upmixBalance_, duplicate_, duplicateBalance_, fullRangeSpeakers_, lfeLowpass_,
         crossoverHz_);
}

HRESULT CTavonEfxMod::SetUpmixMode(uint32_t mode) {
    if (mode > CSurroundVirtualizer::kModeStandardSpeakers)
        return E_FAIL;
    upmixMode_ = mode;
    return S_OK;
}

HRESULT CTavonEfxMod::SetFixedFormat(uint32_t fixed, uint32_t sampleRate) {
    fixedFormat_ = fixed == 1;
    fixedFormatRate_ = sampleRate;
    return S_OK;
}

HRESULT CTavonEfxMod::offerLayouts(std::span<const uint32_t> masks, const EfxFormat& proposed,
                                   FormatList& list) {
    return proposed.isAc3 ? E_FAIL : CSurroundHostEfxMod::offerLayouts(masks, proposed, list);
}

HRESULT CTavonEfxMod::initialize() {
    updateEnable();
    return CSurroundHostEfxMod::initialize();
}

void CTavonEfxMod::onChange(const PROPERTYKEY&, const PROPVARIANT&) { updateEnable(); }

void CTavonEfxMod::updateEnable() {
    enable_.setPending(std::ranges::any_of(upmix_, &Setting<bool>::pending));
}

bool CTavonEfxMod::isSwitching() const {
    return enable_.pending() != std::ranges::any_of(upmix_, &Setting<bool>::live);
}

// Goes by the pending values: control software asks as soon as it is told of a change, which is before the
// processing thread has seen it.
bool CTavonEfxMod::ReportAudioEffect(std::vector<GUID>& ids) {
    const bool headphones = headphones_.pending();
    if (upmix_[kMultiSpeakerEntry].pending() &&
        upmix_[headphones ? kHeadphoneEntry : kStereoSpeakerEntry].pending())
        effect_ = headphones ? kEffectVirtualHeadphones : kEffectVirtualSurround;
    else if (IsEnabled() && duplicate_.pending())
        effect_ = kEffectSpeakerFill;
    return CSurroundHostEfxMod::ReportAudioEffect(ids);
}

SurroundControls CTavonEfxMod::controls() const {
    SurroundControls wanted{.generation = generation_.live(),
                            .duplicate = duplicate_.live(),
                            .duplicateBalance = duplicateBalance_.live(),
                            .virtualizerMode = upmixMode_,
                            .fixedFormat = fixedFormat_,
                            .fixedFormatRate = fixedFormatRate_};
    std::ranges::transform(upmix_, wanted.upmix.begin(), &Setting<bool>::live);
    std::ranges::transform(upmixBalance_, wanted.upmixBalance.begin(), &Setting<int32_t>::live);

    if (headphones_.live())
        wanted.virtualize = wanted.upmix[kHeadphoneEntry];
    else if (outFormat_.channelCount == 2)
        wanted.virtualize = wanted.upmix[kStereoSpeakerEntry];
    else
        wanted.virtualize = wanted.upmix[kMultiSpeakerEntry] || wanted.duplicate;
    return wanted;
}

void CTavonEfxMod::apply() {
    if (crossoverHz_.changed())
        lfeMixer_.SetCrossover(static_cast<float>(crossoverHz_.live()),
                               static_cast<float>(inFormat_.sampleRate));
    if (lfeLowpass_.changed())
        lfeMixer_.clearLowpass();
    CSurroundHostEfxMod::apply();
}

void CTavonEfxMod::finishBlock(const _AUDIOBUFFER& out, const _AUDIOBUFFER& in) {
    const uint32_t inputMask = firstSpeakers(inFormat_.channelMask, inFormat_.channelCount);
    lfeMixer_.MixLfeToMains(in.channels[kLowFrequency], out, bassScratch_.data(), inputMask, processingMask(),
                            fullRangeSpeakers_.live(), lfeLowpass_.live());
}

}  // namespace qvapo
