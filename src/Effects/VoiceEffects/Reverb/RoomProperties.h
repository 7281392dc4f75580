#pragma once

#include <atomic>
#include <cmath>

#include "Effects/VoiceEffects/Reverb/ReverbParams.h"
#include "Module/Keys/VoiceEffectsKeys.h"
#include "Module/Setting.h"

namespace qvapo {

/// 0 from -100 dB down. Nothing is raised by more than 100 dB, so that the tank stays finite.
float millibelsToGain(int32_t millibels);

/// From a vector with x to the right, y up and z ahead. The longer it is in the plane, up to 1, the more
/// the sound comes from that direction alone.
ReverbPan panOfVector(float x, float y, float z);

/// A setting for a pan vector. It takes exactly three finite numbers.
class PanSetting final : public SettingBase {
public:
    explicit PanSetting(const Key<std::vector<float>>& key) : SettingBase(key) {}

    bool accept(const PROPERTYKEY& changedKey, const PROPVARIANT& value) override;
    void commit(bool /*force*/) override { live_ = pending_.load(std::memory_order_relaxed); }

    ReverbPan live() const { return live_; }

private:
    static_assert(std::atomic<ReverbPan>::is_always_lock_free);

    std::atomic<ReverbPan> pending_;
    ReverbPan live_;
};

/// The properties that describe the room, for the module to bind.
class RoomProperties {
public:
    /// Calls `visit` once, with every setting.
    template <class Visit>
    void withAll(Visit visit) {
        visit(environment_, size_, diffusion_, roomLevel_, roomHighLevel_, roomLowLevel_, decay_,
              highDecayRatio_, lowDecayRatio_, reflectionsLevel_, reflectionsDelay_, reflectionsPan_,
              reverbLevel_, reverbDelay_, reverbPan_, echoTime_, echoDepth_, modulationTime_,
              modulationDepth_, absorption_, highReference_, lowReference_, unused_, flags_);
    }

    /// The room that the live values describe, within what the lines and filters of an engine at this
    /// rate can do. Processing thread.
    ReverbRoom room(uint32_t engineRate) const;

private:
    static bool isFinite(float value) { return std::isfinite(value); }

    Setting<uint32_t> environment_{kReverbEnvironmentKey, 0};
    Setting<float> size_{kReverbSizeKey, 2.5984f, isFinite};
    Setting<float> diffusion_{kReverbDiffusionKey, 1, isFinite};
    Setting<int32_t> roomLevel_{kReverbRoomLevelKey, -1000};
    Setting<int32_t> roomHighLevel_{kReverbRoomHighLevelKey, -100};
    Setting<int32_t> roomLowLevel_{kReverbRoomLowLevelKey, 0};
    Setting<float> decay_{kReverbDecayKey, 1.49f, isFinite};
    Setting<float> highDecayRatio_{kReverbHighDecayRatioKey, 1.2367f, isFinite};
    Setting<float> lowDecayRatio_{kReverbLowDecayRatioKey, 1.49f, isFinite};
    Setting<int32_t> reflectionsLevel_{kReverbReflectionsLevelKey, -2602};
    Setting<float> reflectionsDelay_{kReverbReflectionsDelayKey, 0.007f, isFinite};
    PanSetting reflectionsPan_{kReverbReflectionsPanKey};
    Setting<int32_t> reverbLevel_{kReverbLateLevelKey, 200};
    Setting<float> reverbDelay_{kReverbLateDelayKey, 0.011f, isFinite};
    PanSetting reverbPan_{kReverbLatePanKey};
    Setting<float> echoTime_{kReverbEchoTimeKey, 0.25f, isFinite};
    Setting<float> echoDepth_{kReverbEchoDepthKey, 0, isFinite};
    Setting<float> modulationTime_{kReverbModulationTimeKey, 0.25f, isFinite};
    Setting<float> modulationDepth_{kReverbModulationDepthKey, 0, isFinite};
    Setting<float> absorption_{kReverbAbsorptionKey, -5, isFinite};
    Setting<float> highReference_{kReverbHighReferenceKey, 5000, isFinite};
    Setting<float> lowReference_{kReverbLowReferenceKey, 250, isFinite};
    Setting<float> unused_{kReverbUnusedKey, 0};
    Setting<uint32_t> flags_{kReverbFlagsKey, 0x3FFFFF};
};

}  // namespace qvapo
