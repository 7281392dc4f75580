#pragma once

#include <array>
#include <vector>

#include "DSP/LumoDSP/VoiceCapture/VoiceFraming.h"
#include "DSP/Primitives/Stft.h"
#include "Module/Keys/VoiceCaptureKeys.h"
#include "Module/SettingsEfxMod.h"

// The two modules that open and close a frequency-domain section. Between them, each hop of a channel
// holds one split half-spectrum: real parts in the main plane, imaginary parts in the second plane.
// The pair gives its input back one hop late, or at once if it is set to work without windows.

namespace qvapo {

/// What both ends of a section share. They have no switch of their own, and transform only while that of
/// a module which can stand between them is on.
class CTransformEfxMod : public CSettingsEfxMod {
protected:
    using Init = void (*)(stft_state&, float*, const stft_config&);

    explicit CTransformEfxMod(Init init);

    HRESULT reserve() override;
    void release() override { channels_.clear(); }

    bool isProcessing() const override;

    /// The overlaps start from silence.
    void clearAudio() override;

    /// Calls transform(state, slot, offset) for each hop of each channel of `spectra` that has both planes.
    template <class Transform>
    void forEachHop(const EfxBuffer& spectra, uint32_t frames, Transform transform);

private:
    struct Channel {
        stft_state state;
        std::array<float, kMaxVoiceHop> history{};
    };

    HRESULT initialize() override;

    std::array<Setting<bool>, 3> switches_{{{kNoiseReductionEnableKey, false},
                                            {kBeamFormingEnableKey, false},
                                            {PKEY_QV_VADAutoMute_Enable, false}}};
    Init init_;
    bool windowed_ = true;
    uint32_t hop_ = kMaxVoiceHop;
    std::vector<Channel> channels_;
    std::array<float, kMaxVoiceHop> scratch_{};
};

/// Opens a section. Without a CISTFTEfxMod downstream there is no second plane, and the audio passes.
class CSTFTEfxMod final : public CTransformEfxMod {
public:
    CSTFTEfxMod() : CTransformEfxMod(stft_init) {}

    HRESULT Process(uint32_t frames, EfxBuffer& buffer) override;
};

/// Closes a section, and owns the buffer that the section works in. A single channel appears there at
/// position 0 too, with all its planes.
class CISTFTEfxMod final : public CTransformEfxMod {
public:
    CISTFTEfxMod() : CTransformEfxMod(istft_init) {}

    HRESULT Process(uint32_t frames, EfxBuffer& buffer) override;

private:
    HRESULT reserve() override;
    void release() override;

    WorkBuffer section_;
};

}  // namespace qvapo
