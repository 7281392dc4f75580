#pragma once

#include "DSP/LumoDSP/EqDynamics/Eq.h"
#include "Module/CoreEfxMod.h"

namespace qvapo {

/// A module over the equaliser core. Switched off, it passes the audio at once, without the core's glide.
class CEqEfxMod : public CCoreEfxMod {
protected:
    using BandSettings = std::array<Setting<float>, kEqBands>;

    CEqEfxMod(Formats formats, const Key<bool>& enableKey);

    /// Starts a core from rest, so that every lock sounds like the first.
    static void restart(eq_state& core, const core_config& config, const eq_config_word& configWord);

    /// Hands over the switch, the preamp and the gains.
    void pushGains(eq_state& core, float preampDb, const BandSettings& gainsDb) const;

    /// Hands over one parameter of every band. The core keeps its own value for one out of range.
    static void pushBands(eq_state& core, eq_param param, const BandSettings& values);

    /// The layout of a core is that of the speaker mode at the lock; a change does not configure it again.
    void onSpeakerModeChange(uint32_t previous, uint32_t mode) override;

    /// Notification thread, after a change to or from headphones.
    virtual void reloadSettings() { loadSettings(); }
};

}  // namespace qvapo
