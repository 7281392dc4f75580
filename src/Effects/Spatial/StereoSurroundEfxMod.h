#pragma once

#include "Effects/Spatial/SurroundHostEfxMod.h"
#include "Module/EffectTypes.h"
#include "Module/Keys/SpatialKeys.h"

namespace qvapo {

/// Speaker fill through the surround engine: while it is on, stereo is duplicated to the other speakers with
/// the rears at half level. Larger layouts are always downmixed or remapped. No identifier creates it.
class CStereoSurroundEfxMod final : public CSurroundHostEfxMod {
public:
    CStereoSurroundEfxMod() : CSurroundHostEfxMod(kEffectSpeakerFill) {
        bindEnable(PKEY_QV_StereoSurround_1.at<bool>(0));
    }

private:
    SurroundControls controls() const override {
        constexpr int32_t kBalancePercent = 50;
        return {.upmixBalance = {kBalancePercent, kBalancePercent, kBalancePercent},
                .duplicate = active(),
                .duplicateBalance = kBalancePercent,
                .virtualize = active() && !headphones_.live() && outFormat_.channelCount != 2};
    }
};

}  // namespace qvapo
