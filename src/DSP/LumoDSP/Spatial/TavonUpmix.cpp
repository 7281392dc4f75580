/*
 * Holds the controls and gain arithmetic that the stereo upmixers share. Setters note changes as
 * pending and Commit() publishes them, while the values themselves take effect at once.
 * CTavonRealUpmix adds the engine's work block and the setup of the virtualizer.
 */
#include "DSP/LumoDSP/Spatial/TavonUpmix.h"

#include <algorithm>
#include <utility>

#include "DSP/LumoDSP/Spatial/SurroundEngine.h"
#include "DSP/LumoDSP/Spatial/SurroundVirtualizer.h"
#include "DSP/Primitives/Hsp/HspSystem.h"

namespace qvapo {

void CControlSinkStereoDuplication::SetLevel(int32_t level) {
    if (std::exchange(level_, level) != level)
        pendingChanges_ |= kLevelChanged;
}

void CControlSinkStereoDuplication::SetMix(int32_t mix) {
    // Limited before the comparison, so going from 100 to 150 counts as no change.
    mix = std::clamp(mix, -100, 100);
    if (std::exchange(mix_, mix) != mix)
        pendingChanges_ |= kMixChanged;
}

// Replaces the earlier set, so a change stays visible until the next commit, even an empty one.
void CControlSinkStereoDuplication::Commit() { committedChanges_ = std::exchange(pendingChanges_, 0); }

void CControlSinkStereoUpmix::Commit() {
    for (CControlSinkStereoDuplication& entry : entries_)
        entry.Commit();
}

// A balance of -0.5 gives 0.5 in front and 1 behind.
FrontRearGains::FrontRearGains(float balance)
    : front(std::min(1.0f, 1 + balance)), rear(std::min(1.0f, 1 - balance)) {}

void GainGlide::scale(float* out, const float* in, uint32_t frames) const {
    if (current != target)
        g_pHspSystem->ScaleRamp(out, in, frames, current, stepOver(frames));
    else if (current != 0)
        g_pHspSystem->Scale(out, in, frames, current);
    else
        std::fill_n(out, frames, 0.0f);
}

void GainGlide::sum(float* out, const float* a, const float* b, uint32_t frames) const {
    const bool steady = current == target;
    // While gliding, the plain sum is written first and the ramp then scales it in place.
    g_pHspSystem->SumScaled(out, a, b, frames, steady ? current : 1);
    if (!steady)
        g_pHspSystem->ScaleRampInPlace(out, frames, current, stepOver(frames));
}

bool CTavonRealUpmix::Init(uint32_t blockDuration) {
    if (!engine_.reserve(blockDuration))
        return false;
    // Fetched after reserve() has succeeded, which provides the memory behind it.
    work_ = engine_.work();
    return true;
}

float CTavonRealUpmix::balance() const { return controls(engine_.SelectControlEntry()).balance(); }

void CTavonRealUpmix::configureVirtualizer(uint32_t inputMask) {
    const auto layout = [&](uint32_t mask) {
        return StreamFormat{engine_.sampleRate(), kSampleTypeFloat, CountSetBits(mask), mask};
    };
    virtualizer_.SetSampleRate(engine_.sampleRate());
    virtualizer_.SetLayouts(layout(kMaskStereo), layout(inputMask));
    virtualizer_.SetTableMode(engine_.passThrough());
    virtualizer_.SetMode(engine_.virtualizerMode());
    virtualizer_.SetProcessStereo(true);
}

}  // namespace qvapo
