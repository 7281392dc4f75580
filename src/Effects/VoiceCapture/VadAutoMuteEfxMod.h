#pragma once

#include "DSP/LumoDSP/VoiceCapture/VoiceActivity.h"
#include "Effects/VoiceCapture/SpectralEfxMod.h"
#include "Effects/VoiceCapture/VadStatusSection.h"

namespace qvapo {

/// Turns the spectra of a frequency-domain section down while nobody speaks.
///
/// Its status variant also tells control software, hop by hop, whether there is a voice. That software
/// may start at any time, so while the section is not open the variant reads two properties and tries to
/// open it in every call that brings audio, on the processing thread.
class CVADAutoMuteEfxMod final : public CSpectralEfxMod {
public:
    enum class Variant { Plain, Status };

    explicit CVADAutoMuteEfxMod(Variant variant = Variant::Plain);

    /// Only while the stream stands still.
    HRESULT SetVariant(Variant variant);

    HRESULT Process(uint32_t frames, EfxBuffer& buffer) override;

private:
    HRESULT initialize() override;
    void onChange(const PROPERTYKEY& key, const PROPVARIANT& value) override;
    void onSpeakerModeChange(uint32_t previous, uint32_t mode) override;
    void configure() override;
    void apply() override;
    void release() override { status_.CloseStatusMapping(); }
    void processSpectra(const band_table& io) override;

    /// The detector's parameters after its switch, in their order, which is that of the property ids.
    std::array<Setting<float>, VAD_PARAM_COUNT - 1> parameters_;
    bool publishes_ = false;
    bool mayOpen_ = false;  ///< until the first hop of a call has tried
    core_config config_;
    VadState core_;
    VadStatusSection status_;
};

}  // namespace qvapo
