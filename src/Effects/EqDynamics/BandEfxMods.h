#pragma once

#include "DSP/LumoDSP/EqDynamics/BandSplit.h"
#include "Module/SettingsEfxMod.h"

namespace qvapo {

/// What the two ends of a band-split section share. At twice or four times 44.1 or 48 kHz, the modules
/// between them get the lowest band in the main planes, at the base rate, and the rest in the band planes.
/// At any other rate both ends pass the audio on. Their switches only decide what they report.
class CBandEfxMod : public CSettingsEfxMod {
public:
    HRESULT SetFormats(EfxFormat in, EfxFormat out) override;

protected:
    static constexpr uint32_t kBandFrames = 16;  ///< of each band, in one call of a core
    static constexpr uint32_t kMostBands = 1 + kUpperBands;

    /// Room for one call's upper or lower half of every channel.
    using HalfBandStore = ChannelStore<kBandFrames * kMostBands / 2>;

    CBandEfxMod(uint32_t blockSize, const Key<bool>& enableKey);

    /// Frames of the stream to a frame of the section: 2 or 4, or 1 while the audio is passed on.
    uint32_t decimation() const;

    band_layout bandLayout() const {
        return decimation() == 2 ? BAND_LAYOUT_HALVES : BAND_LAYOUT_PHASES_SHORT;
    }
    core_config bankConfig() const;

    /// Reserves `own_` for the input format.
    void reserveOwn(const PlaneSizes& planes);

    /// Pulls into the cleared `own_`, on behalf of `caller`, whose count of frames stays as it is.
    HRESULT pullOwn(uint32_t frames, EfxBuffer& caller);

    /// The stream's channels in a set of planes, without gaps. The cores take them in this order and not
    /// by speaker position, which some speakers do not have.
    ChannelSet channelsOf(const SpeakerSet& planes) const;

    WorkBuffer own_;
    std::array<float, kBandFrames * kMostBands> work_{};

private:
    SpeakerSet channels_{};  ///< the main planes of `own_`, each once
};

/// Opens a band-split section.
class CBandSplitEfxMod final : public CBandEfxMod {
public:
    CBandSplitEfxMod();

    HRESULT Process(uint32_t frames, EfxBuffer& buffer) override;
    uint32_t CalcInputFrames(uint32_t outputFrames) override { return outputFrames * decimation(); }
    uint32_t CalcOutputFrames(uint32_t inputFrames) override { return inputFrames / decimation(); }
    uint32_t GetOutputPlaneRate() override { return outFormat_.sampleRate / decimation(); }

private:
    HRESULT reserve() override;
    void configure() override;

    band_split_state core_;
    band_split_delay_state delay_;

    /// The core needs more room than its bands fill in the end, which the caller's planes may not have.
    std::array<HalfBandStore, kMostBands> bands_{};
};

/// Closes a band-split section, and owns the planes in which the section works.
class CBandCombineEfxMod final : public CBandEfxMod {
public:
    CBandCombineEfxMod();

    HRESULT Process(uint32_t frames, EfxBuffer& buffer) override;
    uint32_t CalcInputFrames(uint32_t outputFrames) override { return outputFrames / decimation(); }
    uint32_t CalcOutputFrames(uint32_t inputFrames) override { return inputFrames * decimation(); }
    uint32_t GetOutputPlaneRate() override { return outFormat_.sampleRate; }

private:
    HRESULT reserve() override;
    void configure() override { band_combine_init(core_, bankConfig(), work_.data(), bandLayout()); }

    HRESULT passOn(uint32_t frames, EfxBuffer& buffer);

    band_combine_state core_;
    HalfBandStore upperHalf_{};
};

}  // namespace qvapo
