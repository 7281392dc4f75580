#pragma once

#include <memory>

#include "Module/SettingsEfxMod.h"

namespace qvapo {

class Surround3dEngine;

/// 3-D surround: turns any layout from mono to 7.1 into the output's, upmixed or virtualised, with volume
/// levelling and centre emphasis on the way. It lists three effects, and so has no switch of its own.
class CTavon3DEfxMod final : public CSettingsEfxMod {
public:
    enum class Variant { Plain, GameSet };

    explicit CTavon3DEfxMod(Variant variant = Variant::Plain);
    ~CTavon3DEfxMod() override;

    /// Lets the game set of levelling values be selected. Before the module is initialised.
    HRESULT SetOstraMode(uint32_t gameListening);

    /// Mode 2 lowers the leveller's reference level by 6 dB for good, from the next lock on.
    HRESULT SetRenderMode(uint32_t mode);

    HRESULT SetFormats(EfxFormat in, EfxFormat out) override;
    HRESULT Process(uint32_t frames, EfxBuffer& buffer) override;
    bool ReportAudioEffect(std::vector<GUID>& ids) override;

private:
    HRESULT offerFormats(EfxFormat proposed, FormatList& list) override;

    struct Levelling {
        Setting<bool> on;
        Setting<float> strength;
        Setting<float> variant;
    };

    HRESULT initialize() override;
    HRESULT reserve() override;
    void release() override;
    void configure() override;
    void apply() override;
    bool isSwitching() const override;

    bool canProcess() const;
    uint32_t physicalSpeakers() const;
    uint32_t speakerMask() const;
    core_config engineFormat() const;
    const Levelling& levelling(bool gameSetSelected) const;

    HRESULT passThrough(uint32_t frames, EfxBuffer& buffer);
    static void silenceUnservedSpeakers(const EfxBuffer& buffer, uint32_t frames);

    Setting<bool> surroundOn_;
    Setting<float> level_;
    Setting<bool> centreEmphasisOn_;
    Setting<float> centreEmphasis_;
    Levelling normalLevelling_;
    Setting<bool> gameSetSelected_;
    Levelling gameLevelling_;

    // Kept, but no core takes them.
    Setting<bool> spareSwitch_;
    Setting<float> offsetA_;
    Setting<float> offsetB_;

    bool gameListening_ = false;
    float referenceDb_ = 0.0f;

    uint32_t endpointSpeakers_ = 0;
    uint32_t speakerMask_ = 0;  ///< those that are rendered for
    WorkBuffer input_;
    std::unique_ptr<Surround3dEngine> engine_;  ///< null while the stream passes through
};

}  // namespace qvapo
