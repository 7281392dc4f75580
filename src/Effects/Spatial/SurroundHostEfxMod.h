#pragma once

#include <memory>

#include "DSP/LumoDSP/Spatial/SurroundEngine.h"
#include "DSP/LumoDSP/Spatial/SurroundVirtualizer.h"
#include "Module/SettingsEfxMod.h"

namespace qvapo {

/// What a module's settings ask of the upmixers and the virtualizer.
struct SurroundControls {
    uint32_t generation = 1;  ///< 3 is the band-split upmixer, anything else the matrix one
    std::array<bool, kControlEntries> upmix{};
    std::array<int32_t, kControlEntries> upmixBalance{};
    bool duplicate = false;
    int32_t duplicateBalance = 0;
    bool virtualize = false;  ///< more than two channels in: virtual speakers in place of a downmix
    uint32_t virtualizerMode = CSurroundVirtualizer::kModeNoCrossStage;
    bool fixedFormat = false;
    uint32_t fixedFormatRate = 48000;
};

/// The base of the modules that adapt a stream to the output's speakers. Mono and stereo go to the upmixers
/// of CSurroundEngine, other layouts to CSurroundVirtualizer, and what needs neither is copied. The headphone
/// switch confines the output to the front pair.
///
/// All memory is reserved at lock, so a change of settings may rebuild the engine on the processing thread.
class CSurroundHostEfxMod : public CSettingsEfxMod {
public:
    HRESULT SetFormats(EfxFormat in, EfxFormat out) override;
    HRESULT GetSupportedInputFormats(EfxFormat proposed, FormatList& list) override;
    HRESULT GetSupportedOutputFormats(EfxFormat proposed, FormatList& list) override;
    HRESULT Process(uint32_t frames, EfxBuffer& buffer) override;

protected:
    static constexpr uint32_t kBlockFrames = 128;

    explicit CSurroundHostEfxMod(const GUID& effect);

    /// From the live settings.
    virtual SurroundControls controls() const = 0;

    /// Runs after each block has been rendered on two speakers or more.
    virtual void finishBlock(const _AUDIOBUFFER& /*out*/, const _AUDIOBUFFER& /*in*/) {}

    /// The answer to a proposal, given the layouts that one side takes.
    virtual HRESULT offerLayouts(std::span<const uint32_t> masks, const EfxFormat& proposed,
                                 FormatList& list);

    HRESULT initialize() override;
    HRESULT reserve() override;
    void release() override;
    void apply() override;

    /// The output's speakers that play.
    uint32_t processingMask() const;

    Setting<bool> headphones_{PKEY_QV_SharedEnable, false};

private:
    enum class Route { Upmix, Virtualize, Copy, SumToMono };

    struct Renderers {
        CSurroundVirtualizer virtualizer;
        CSurroundEngine engine;
    };

    void ConfigureForFormats();
    void ApplyParameters();
    void applyUpmixControls();
    bool NeedsProcessing() const;

    /// The input as the renderers see it: mono counts as stereo.
    StreamFormat sourceFormat() const;
    Route chooseRoute() const;
    void renderBlock(Route route, _AUDIOBUFFER out, const _AUDIOBUFFER& in);

    /// Nothing reads the mask, but new speakers are a reason to start afresh, unless it is overridden.
    Setting<uint32_t> physicalSpeakers_{kPhysicalSpeakersKey, kMaskStereo};
    bool speakersOverridden_ = false;

    SurroundControls controls_;
    WorkBuffer input_;
    std::unique_ptr<Renderers> renderers_;
};

}  // namespace qvapo
