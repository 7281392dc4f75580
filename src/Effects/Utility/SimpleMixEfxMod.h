#pragma once

#include "Module/BaseEfxMod.h"
#include "Module/Keys/CommonKeys.h"

namespace qvapo {

/// Folds the input down to those speakers of the output that are physically there, or to the front pair;
/// the others stay silent. The stored output format is that effective one, and may change between blocks.
/// A lock that would leave no speaker, such as mono on a stereo endpoint, uses all of the output's.
///
/// It learns its settings only from notifications. Each lock sends one for the speaker mask.
class CSimpleMixEfxMod final : public ComDerived<CBaseAPOEfxMod, IAPOEfxModNotifySink> {
public:
    CSimpleMixEfxMod();

    HRESULT OnPropertyChanged(PROPERTYKEY key, const PROPVARIANT* value, BOOL* stateChanged) override;
    HRESULT ApplyPendingChanges() override { return UpdateMix(false); }

    HRESULT SetFormats(EfxFormat in, EfxFormat out) override;
    HRESULT Process(uint32_t frames, EfxBuffer& buffer) override;

    /// Makes the pending values live, and rebuilds the mix if one has changed or `force` is set.
    HRESULT UpdateMix(bool force);

    /// Stores the formats, the output's with the effective speakers. If there are none, the old ones stay.
    HRESULT SetMixFormats(EfxFormat in, EfxFormat out);

private:
    HRESULT offerFormats(EfxFormat proposed, FormatList& list) override;
    HRESULT prepare() override;
    void release() override { input_ = {}; }

    /// Whether a live value has changed.
    bool commitSettings();

    /// The output's speakers that the live settings leave.
    uint32_t effectiveMask() const;
    HRESULT storeMix(const EfxFormat& in, const EfxFormat& out, uint32_t speakers);

    Setting<bool> frontPairOnly_{PKEY_QV_SharedEnable, false};
    Setting<uint32_t> physicalSpeakers_{kPhysicalSpeakersKey, kMaskStereo};
    uint32_t requestedMask_ = kMaskStereo;
    WorkBuffer input_;
};

}  // namespace qvapo
