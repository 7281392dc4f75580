/*
 * Owns the upmixers and picks the one that plays. The setters and CreateUpmixer() only note what
 * changed; ApplyControls() commits the controls, makes the choice, lets the chosen upmixer react
 * to the notes and then clears them.
 */
#include "DSP/LumoDSP/Spatial/SurroundEngine.h"

#include "DSP/LumoDSP/Spatial/SpeakerMasks.h"

namespace qvapo {

bool CSurroundEngine::reserve(uint32_t blockDuration) {
    constexpr uint64_t kHighestRate = 192000;
    constexpr uint64_t kUnitsPerSecond = 10'000'000;
    // Multiplied in 64 bits, so long blocks do not overflow. 10 ms is 100,000 units and gives 1920
    // frames.
    const auto frames = static_cast<uint32_t>(blockDuration * kHighestRate / kUnitsPerSecond);
    return work_.frames >= frames || work_.allocate(frames);
}

bool CSurroundEngine::CreateUpmixer(const StreamFormat& output, CSurroundVirtualizer& virtualizer,
                                    uint32_t blockDuration, uint32_t sampleRate, bool useBandSplit) {
    // Existing upmixers are kept, so `useBandSplit` counts only when there are none.
    if (!primary_) {
        if (useBandSplit)
            primary_ = &bandSplit_.emplace(*this, virtualizer);
        else
            primary_ = &matrix_.emplace(*this, virtualizer);
        if (!primary_->Init(blockDuration) || !surround_.emplace(*this).Init(blockDuration)) {
            Destroy();
            return false;
        }
    }
    outputMask_ = output.channelMask;
    sampleRate_ = sampleRate;
    changeFlags_ = kEngineAllChanged;
    return true;
}

void CSurroundEngine::Destroy() {
    // These point into the objects that are destroyed next.
    active_ = primary_ = nullptr;
    matrix_.reset();
    bandSplit_.reset();
    surround_.reset();
}

void CSurroundEngine::setFixedFormat(bool fixed, uint32_t sampleRate) {
    change(fixedFormatFlag_, fixed, kEngineFixedFormatChanged);
    change(fixedFormatRate_, sampleRate, kEngineFixedFormatChanged);
}

ControlEntry CSurroundEngine::SelectControlEntry() const {
    if (!isFrontPairOnly(outputMask_))
        return kMultiSpeakerEntry;
    return passThrough_ ? kHeadphoneEntry : kStereoSpeakerEntry;
}

CTavonUpmix* CSurroundEngine::chooseUpmixer() {
    const ControlEntry entry = SelectControlEntry();
    if (primary_->controls(entry).isOn())
        return primary_;
    // The duplicating upmixer is only a fallback, for outputs with more than a front pair.
    return entry == kMultiSpeakerEntry && surround_->isOn() ? surround() : nullptr;
}

void CSurroundEngine::ApplyControls() {
    if (!primary_)
        return;
    primary_->CommitControls();
    surround_->CommitControls();

    CTavonUpmix* const chosen = chooseUpmixer();
    // A newly chosen upmixer has missed the changes cleared while it was idle, so it is told that
    // everything changed.
    if (chosen != active_)
        changeFlags_ = kEngineAllChanged;
    active_ = chosen;
    if (active_)
        active_->Process();
    changeFlags_ = 0;
}

}  // namespace qvapo
