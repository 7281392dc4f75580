#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "DSP/Primitives/ChannelLayout.h"
#include "DSP/Primitives/Core.h"
#include "DSP/Primitives/Kernels.h"

// What the stages of 3-D surround share. Their states own all their memory and point into it, so a state
// must not be moved once it is configured.

namespace qvapo::surround3d {

/// The longest period of the upmix, and so the longest block.
inline constexpr size_t kMaxPeriod = 512;
inline constexpr uint32_t kMaxSampleRate = 48000;

using Block = std::array<float, kMaxPeriod>;

/// The positions of a band_table.
enum Position : size_t {
    kFL,
    kFR,
    kFC,
    kLFE,
    kBL,
    kBR,
    kSL,
    kSR,
    kBC = kSL,  ///< no layout of eight positions has both

    // The eleven channels between upmix and virtualizer do, and an extra pair for the ambience.
    kWideSL = 7,
    kWideSR,
    kExtraL,
    kExtraR,
};

constexpr uint32_t bit(size_t position) { return 1u << position; }

inline constexpr uint32_t kHeadphones = DSP_LAYOUT_STEREO;

inline constexpr float kMinus3Db = 0.7079458f;  ///< a little more than kHalfPower

/// The constant-power gains for a source a quarter of the way from one speaker to the next.
inline constexpr float kPanNear = 0.9238795f;
inline constexpr float kPanFar = 0.38268343f;

inline constexpr param_range kInputLayoutRange{DSP_LAYOUT_STEREO_ALT, DSP_LAYOUT_7_1};
inline constexpr param_range kOutputLayoutRange{kHeadphones, DSP_LAYOUT_7_1};

/// Two or three real speakers in front, through which the others have to be simulated.
constexpr bool isFrontSpeakers(uint32_t layoutId) {
    return layoutId >= DSP_LAYOUT_STEREO_ALT && layoutId <= DSP_LAYOUT_3_1;
}

inline const dsp_channel_layout& layoutOf(uint32_t id) { return g_channelLayoutTable[id]; }

constexpr bool hasCentre(const dsp_channel_layout& layout) { return layout.speakerBits & bit(kFC); }
constexpr bool hasLfe(const dsp_channel_layout& layout) { return layout.speakerBits & bit(kLFE); }
constexpr bool hasBackPair(const dsp_channel_layout& layout) { return layout.speakerBits & bit(kBL); }
constexpr bool hasSidePair(const dsp_channel_layout& layout) { return layout.speakerBits & bit(kSL); }
constexpr bool hasBackCentre(const dsp_channel_layout& layout) { return layout.speakerBits & bit(kSR + 1); }

/// A stage's parameters: as last set, and as the stage has taken them over.
template <size_t Count>
struct Params {
    std::array<float, Count> live{};
    std::array<float, Count> pending{};

    float operator[](size_t index) const { return live[index]; }
    bool isOn(size_t index) const { return live[index] != 0.0f; }
    uint32_t layoutId(size_t index) const { return static_cast<uint32_t>(live[index]); }

    core_status set(uint32_t index, float value, const std::array<param_range, Count>& ranges) {
        return store_param(pending, index, value, ranges);
    }

    /// Takes one pending value over, and tells whether that changed it.
    bool take(size_t index) {
        const bool changed = live[index] != pending[index];
        live[index] = pending[index];
        return changed;
    }

    void takeAll() { live = pending; }
};

/// A quantity's values at the effect levels 0.2, 0.4, 0.6, 0.8 and 1.
using LevelTable = std::array<float, 5>;

/// Where an effect level lies in the level tables. Below the first entry, and when off, it lies on it.
class LevelPoint {
public:
    LevelPoint(bool on, float level) {
        constexpr LevelTable kLevels{0.2f, 0.4f, 0.6f, 0.8f, 1.0f};
        if (!on || level <= kLevels[0])
            return;
        while (segment_ + 2 < kLevels.size() && level > kLevels[segment_ + 1])
            ++segment_;
        fraction_ = (level - kLevels[segment_]) / (kLevels[segment_ + 1] - kLevels[segment_]);
    }

    float of(const LevelTable& table) const {
        return (1.0f - fraction_) * table[segment_] + fraction_ * table[segment_ + 1];
    }

private:
    size_t segment_ = 0;
    float fraction_ = 0.0f;
};

/// A delay line together with its memory.
template <size_t MaxFrames>
struct Delay {
    std::array<float, MaxFrames> store{};
    dsp_delay_line line;

    /// Also forgets the signal.
    void reset(size_t frames) {
        store.fill(0.0f);
        dsp_delay_line_init(line, store.data(), std::min(frames, MaxFrames));
    }

    void process(float* out, const float* in, size_t n) { dsp_delay_line_process(out, in, line, n); }
};

/// A block with the samples before it in one piece, so that a delay is a mere offset.
template <size_t PastFrames>
class History {
public:
    float* present() { return &samples_[PastFrames]; }

    /// Makes the present block part of the past.
    void advance(size_t n) { std::copy(&samples_[n], present() + n, samples_.begin()); }

    void clear() { samples_.fill(0.0f); }

private:
    std::array<float, PastFrames + kMaxPeriod> samples_{};
};

struct MixInput {
    const float* samples;  ///< null for a channel that is absent
    float gain = 1.0f;
};

/// out = the weighted sum of the inputs, of which `out` may be one. Skips a null output.
inline void mix(float* out, std::initializer_list<MixInput> inputs, size_t n) {
    std::array<const float*, kMaxSparseMixInputs> samples{};
    std::array<float, kMaxSparseMixInputs> gains{};
    std::ranges::transform(inputs, samples.begin(), &MixInput::samples);
    std::ranges::transform(inputs, gains.begin(), &MixInput::gain);
    if (out)
        dsp_mix_weighted_sparse(out, samples.data(), gains.data(), inputs.size(), n);
}

}  // namespace qvapo::surround3d

namespace qvapo {

/// The period at which parameters are updated, which is also the hop of the upmix.
enum surround3d_mode : uint32_t {
    /// 512 samples, in blocks of 64, 128, 256 or 512. The upmix makes eleven channels.
    SURROUND3D_MODE_LONG = 0,
    /// 128 samples, in blocks of 64 or 128; shorter blocks are not supported. The upmix makes five
    /// channels, and only from stereo.
    SURROUND3D_MODE_SHORT = 1,
};

constexpr uint32_t surround3d_period(surround3d_mode mode) {
    return mode == SURROUND3D_MODE_SHORT ? 128 : surround3d::kMaxPeriod;
}

}  // namespace qvapo
