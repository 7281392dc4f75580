/*
 * Feeds the bound settings into a calibrator core in two stages: configure() initialises the core
 * for the input rate, and apply() pushes every live value. The values of the single speakers pass
 * only while the calibrator flag and the speaker mode both allow it; otherwise apply() pushes
 * neutral ones in their place.
 */
#include "Effects/EqDynamics/CalibratorEfxMod.h"

#include <memory>

#include "Module/Keys/EqDynamicsKeys.h"

namespace qvapo {

CCalibratorEfxMod::CCalibratorEfxMod(Variant variant)
    : CCoreEfxMod({.blockSize = 128, .formats = Formats::Proposed, .effect = kEffectRoomCorrection}),
      centerFilter_(PKEY_QV_Calibrator_2, false),
      masterLevelDb_(PKEY_QV_Calibrator_3, 0.0f),
      mute_(PKEY_QV_Calibrator_4, false),
      outputTrimDb_(PKEY_QV_Calibrator_5, 0.0f),
      trimsDb_(makeSettings<float, kChannelPositions>(PKEY_QV_Calibrator_6, 0)),
      polarities_(makeSettings<bool, kChannelPositions>(PKEY_QV_Calibrator_7, 0)),
      delaysSeconds_(makeSettings<float, kChannelPositions>(PKEY_QV_Calibrator_8, 0)) {
    bindSpeakerMode();
    bindEnable(QVPKEY_ORIM_Calibrator_Enable, true);
    // The flag is read in apply(), so a later call of this setter shows only from the next apply()
    // on.
    SetSpeakerCalibratorMode(variant == Variant::SpeakerCalibrator);
    bind(centerFilter_, masterLevelDb_, mute_, outputTrimDb_, trimsDb_, polarities_, delaysSeconds_);
}

HRESULT CCalibratorEfxMod::reserve() {
    std::construct_at(&core_);  // in place: the state is too large for a temporary on the engine's stack
    return S_OK;
}

void CCalibratorEfxMod::configure() {
    calibrator_init(core_, coreConfig(inFormat_.sampleRate));
    calibrator_set_param(core_, CALIBRATOR_MASTER_LEVEL_DB, 0.0f);
}

void CCalibratorEfxMod::apply() {
    calibrator_set_param(core_, CALIBRATOR_CENTER_FILTER, asParam(centerFilter_.live()));
    calibrator_set_param(core_, CALIBRATOR_MASTER_LEVEL_DB, masterLevelDb_.live());
    calibrator_set_param(core_, CALIBRATOR_MUTE, asParam(mute_.live()));
    calibrator_set_param(core_, CALIBRATOR_OUTPUT_TRIM_DB, outputTrimDb_.live());

    const bool aligning = speakerCalibrator_ && speakerMode_.live() == kSpeakerModeAsStream;
    // The parameters of the positions follow one another, so p = 2 goes to CALIBRATOR_TRIM_DB + 2.
    // Neutral values are written rather than skipped, so that no trim, polarity or delay of an
    // earlier apply() stays in the core.
    for (uint32_t p = 0; p < kChannelPositions; ++p) {
        calibrator_set_param(core_, CALIBRATOR_TRIM_DB + p, aligning ? trimsDb_[p].live() : 0.0f);
        calibrator_set_param(core_, CALIBRATOR_POLARITY + p, asParam(aligning && polarities_[p].live()));
        calibrator_set_param(core_, CALIBRATOR_DELAY_SECONDS + p, aligning ? delaysSeconds_[p].live() : 0.0f);
    }
}

}  // namespace qvapo
