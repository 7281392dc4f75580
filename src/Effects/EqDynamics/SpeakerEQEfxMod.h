#pragma once

#include <array>

#include "Effects/EqDynamics/SpeakerEqTuning.h"
#include "Module/CoreEfxMod.h"
#include "Module/TableExchange.h"

namespace qvapo {

/// Corrects the front pair with measured responses, from one tuning file for each speaker mode, and holds
/// the other speakers back by the correction's latency. While it is off, it applies that file's bypass
/// gain, without delay. Files are read on the notification thread.
class CSpeakerEQEfxMod final : public CCoreEfxMod {
public:
    CSpeakerEQEfxMod();

    HRESULT ApplyPendingChanges() override;

private:
    static constexpr uint32_t kSetCount = 3;

    using Sets = std::array<SpeakerEqTuning, kSetCount>;

    HRESULT initialize() override;
    void onChange(const PROPERTYKEY& key, const PROPVARIANT& value) override;
    void onSpeakerModeChange(uint32_t previous, uint32_t mode) override;

    /// A path that leads to no file makes the set's responses flat.
    HRESULT LoadTuningFile(const PROPVARIANT& path, uint32_t set);
    void LoadTuningFiles();

    HRESULT reserve() override;
    void configure() override;
    void apply() override;

    bool isProcessing() const override { return mayProcessSpeakers(); }
    void processBlock(const band_table& io) override { speaker_eq_process(core_, io); }

    /// That of the speaker mode, or the first for a mode that has none.
    const SpeakerEqTuning& activeSet() const;

    Sets loaded_;                    ///< the notification thread's
    TableExchange<Sets> published_;  ///< the core reads its responses straight from the current copy
    speaker_eq_state core_;
};

}  // namespace qvapo
