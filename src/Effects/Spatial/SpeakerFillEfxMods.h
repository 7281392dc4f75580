#pragma once

#include "Effects/Spatial/LayoutMixEfxMod.h"
#include "Module/Keys/SpatialKeys.h"

namespace qvapo {

/// Converts between layouts through the fixed speaker matrix. It always folds the speakers that the output
/// lacks, and while it is on it fills those that the input lacks.
class CSpeakerFillEfxMod : public CLayoutMixEfxMod {
public:
    /// The mode in which changes of the settings take effect.
    static constexpr uint32_t kModeFollowChanges = 1;

    /// While this is 0, as it is at first, the settings stay as they were at initialisation.
    uint32_t SetMode(uint32_t followChanges) { return followChanges_ = followChanges; }

    HRESULT OnPropertyChanged(PROPERTYKEY key, const PROPVARIANT* value, BOOL* stateChanged) override;

protected:
    CSpeakerFillEfxMod();

private:
    uint32_t followChanges_ = 0;
};

/// Fills at a surround level, between all the common layouts.
class CStereoSurround3EfxMod final : public CSpeakerFillEfxMod {
public:
    CStereoSurround3EfxMod() { bind(levelPercent_); }

private:
    void mix(const LayoutBlock& block) override;

    Setting<int32_t> levelPercent_{PKEY_QV_StereoSurround_1.at<int32_t>(1), 0};
};

/// Fills at unity gain, between one and eight channels. No identifier creates it.
class CStereoSurround2EfxMod final : public CSpeakerFillEfxMod {
public:
    HRESULT GetSupportedInputFormats(EfxFormat proposed, FormatList& list) override;
    HRESULT GetSupportedOutputFormats(EfxFormat proposed, FormatList& list) override;

private:
    static HRESULT listRange(const EfxFormat& proposed, uint16_t bitsPerSample, FormatList& list);

    void mix(const LayoutBlock& block) override;
};

}  // namespace qvapo
