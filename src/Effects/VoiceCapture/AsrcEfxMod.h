#pragma once

#include "DSP/LumoDSP/VoiceCapture/AsrcChain.h"
#include "Module/VoiceRateEfxMod.h"

namespace qvapo {

/// Converts a chain's audio to or from the rate of its voice section, in place. While no voice module is
/// on, or its two rates are equal, the audio passes untouched.
///
/// Every pull is for the same number of frames, so the side with the lower rate must be pulled, or must
/// deliver, less often. Where the section has the higher rate, the two converters vary how often they
/// pull. Where it has the lower one, they pull once a call and answer E_PENDING until they have a block.
class CAsrcEfxMod final : public CVoiceRateEfxMod {
public:
    enum class Mode : uint32_t { None, IntoSection, OutOfSection };

    explicit CAsrcEfxMod(Mode mode = Mode::None) { SetMode(mode); }

    /// Only while the stream stands still.
    void SetMode(Mode mode) { mode_ = mode; }

    HRESULT OnPropertyChanged(PROPERTYKEY key, const PROPVARIANT* value, BOOL* stateChanged) override;
    HRESULT ApplyPendingChanges() override;

    /// Takes two formats that differ in nothing but the rate, if it can convert between their rates.
    HRESULT SetFormats(EfxFormat in, EfxFormat out) override;

    HRESULT Process(uint32_t frames, EfxBuffer& buffer) override;
    HRESULT PullUpstream(uint32_t frames, EfxBuffer& buffer) { return pull(frames, buffer); }

private:
    /// The proposal at each rate that it can be converted to, its own coming last.
    HRESULT offerFormats(EfxFormat proposed, FormatList& list) override;

    HRESULT prepare() override;

    bool converts() const { return active() && inFormat_.sampleRate != outFormat_.sampleRate; }

    /// Pulls once and converts what that delivers.
    HRESULT feed(uint32_t frames, EfxBuffer& buffer, AsrcOutput channels);

    HRESULT pullIfShort(uint32_t frames, EfxBuffer& buffer, AsrcOutput channels);
    HRESULT pullUntilReady(uint32_t frames, EfxBuffer& buffer, AsrcOutput channels);
    HRESULT pullOnce(uint32_t frames, EfxBuffer& buffer, AsrcOutput channels);

    Mode mode_ = Mode::None;
    AsrcChain chain_;
    size_t backlogLimit_ = 0;  ///< the unread frames beyond which the reserved memory would not do
};

}  // namespace qvapo
