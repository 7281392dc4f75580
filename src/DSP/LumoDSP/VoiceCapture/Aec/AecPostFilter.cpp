/*
 * Compares the power of each bin with that of the echo estimate and moves the bin's gain towards 1
 * or towards the floor. The threshold comes either from fixed offsets per band or from gains that
 * learn how much echo the linear filter leaves. Settings wait in `pending` until the next frame
 * takes them over, and the levels derived from them are then computed anew. Bin and band gains
 * carry over from frame to frame, so each channel needs its own state.
 */
#include "DSP/LumoDSP/VoiceCapture/Aec/AecPostFilter.h"

#include <numeric>

#include "DSP/Primitives/Kernels.h"
#include "DSP/Primitives/VectorKernels.h"

namespace qvapo {
namespace {

// The entries are matched to the parameters by position, so both must keep the same order.
constexpr std::array<param_range, AEC_PF_PARAM_COUNT> kRanges{{{0, 1},
                                                               {0.001f, 0.999f},
                                                               {0.001f, 0.999f},
                                                               {0, 80},
                                                               {-6, 60},
                                                               {-12, 12},
                                                               {-6, 12},
                                                               {-6, 12},
                                                               {0, 1},
                                                               {0, 1}}};
// The list ends before AEC_PF_ADAPTIVE, which is why initialisation leaves that switch and the
// double-talk value alone.
constexpr std::array<float, AEC_PF_ADAPTIVE> kInitialValues{1, 0.92f, 0.3f, 14, 16, -12, 0.26f, 0.26f};

// A top of 48000 Hz lets the last band reach half the frame at rates up to 96000 Hz.
constexpr std::array<float, kPostFilterFixedBands> kFixedTopsHz{1000, 2400, 4000, 48000};
constexpr std::array<float, kPostFilterAdaptiveBands> kAdaptiveTopsHz{100,  200,  400,  600,   1000,  2000,
                                                                      3000, 4000, 8000, 16000, 32000, 48000};

constexpr float kInitialBandGain = 0.5f;
constexpr float kMaxBandGain = 10.0f;
constexpr float kSingleTalkRise = 0.2f;

// A band's gain follows the minima of the ratio, so that near-end speech which the double-talk detector
// has missed hardly raises the threshold.
constexpr float kBandFallRate = 0.05f;
// A hundredth of the falling rate: a gain follows a drop within some 20 frames but needs some 2000
// to follow a rise.
constexpr float kBandRiseRate = 0.0005f;

float powerRatio(float db) { return std::pow(10.0f, db / 10.0f); }

// Adds bands until the frequencies run out or half the frame is reached. With 1024 points at 48000
// Hz, 1000 Hz is bin 21.3; adding 1 and truncating gives the edge 22, so the first band is bins 1
// to 21.
PostFilterLayout makeLayout(std::span<const float> topsHz, float addend, uint32_t sampleRate,
                            uint32_t fftSize) {
    PostFilterLayout layout{.edges = {1}};
    while (layout.count < topsHz.size() && layout.edges[layout.count] < fftSize / 2) {
        const float bin = topsHz[layout.count] * static_cast<float>(fftSize) / static_cast<float>(sampleRate);
        layout.edges[++layout.count] = std::min(static_cast<uint32_t>(bin + addend), fftSize / 2);
    }
    return layout;
}

void aec_postfilter_adapt_bands(AecPostFilterState& state, float rateFactor) {
    const auto& edges = state.adaptiveLayout.edges;
    for (size_t b = 0; b < state.adaptiveLayout.count; ++b) {
        const auto sumOf = [&](const auto& powers) {
            return std::accumulate(powers.begin() + edges[b], powers.begin() + edges[b + 1], 0.0f);
        };
        const float echo = sumOf(state.echoPower);
        // Without an echo estimate there is no ratio to learn from, and the division would fail.
        if (echo == 0)
            continue;
        const float ratio = std::min(std::sqrt(sumOf(state.outputPower) / echo), kMaxBandGain);
        float& gain = state.bandGains[b];
        // A gain of 0.5 moves to 0.49 for a ratio of 0.3, but only to 0.50075 for a ratio of 2.
        // `rateFactor` slows both directions alike.
        const float rate = (ratio <= gain ? kBandFallRate : kBandRiseRate) * rateFactor;
        gain = (1 - rate) * gain + rate * ratio;
    }
}

void aec_postfilter_bin_gains(float* gains, const float* echoPower, const float* outputPower, float threshold,
                              float floorGain, float rise, float fall, size_t n) {
    for (size_t k = 0; k < n; ++k) {
        // Multiplying instead of dividing lets a bin with no echo estimate pass, even when it is
        // silent itself.
        const float target = threshold * echoPower[k] <= outputPower[k] ? 1.0f : floorGain;
        // With a fall of 0.92 and a floor near 0, an open bin drops from 1 to about 0.08 in one
        // frame.
        gains[k] += (target - gains[k]) * (gains[k] <= target ? rise : fall);
    }
}

void aec_postfilter_run(AecPostFilterState& state, float* re, float* im, const AecSpectrum& echo) {
    vec_power_spectrum(state.echoPower.data(), echo.re.data(), echo.im.data(), state.bins + 1);
    vec_power_spectrum(state.outputPower.data(), re, im, state.bins + 1);

    const bool adaptive = state.live[AEC_PF_ADAPTIVE] != 0;
    const float doubleTalk = state.live[AEC_PF_DOUBLE_TALK];
    // A double-talk value between 0 and 1 slows the learning, and 1 stops it, since near-end
    // speech would otherwise count as residual echo.
    if (adaptive && doubleTalk < 1)
        aec_postfilter_adapt_bands(state, 1 - doubleTalk);

    const PostFilterLayout& layout = adaptive ? state.adaptiveLayout : state.fixedLayout;
    const float baseThreshold = powerRatio(state.live[AEC_PF_THRESHOLD_DB]);
    // Only a value of exactly 1 selects the adjustable rise.
    const float rise = doubleTalk == 1 ? state.live[AEC_PF_DOUBLE_TALK_RISE] : kSingleTalkRise;
    for (size_t b = 0; b < layout.count; ++b) {
        // The band gain is a ratio of amplitudes and the threshold one of powers, hence the
        // square. A gain of 0.5 at 16 dB gives 0.25 * 39.8: the bin must hold about ten times the
        // echo's power.
        const float threshold =
            adaptive ? state.bandGains[b] * state.bandGains[b] * baseThreshold : state.fixedThresholds[b];
        const size_t first = layout.edges[b];
        aec_postfilter_bin_gains(state.binGains.data() + first, state.echoPower.data() + first,
                                 state.outputPower.data() + first, threshold, state.floorGain, rise,
                                 state.live[AEC_PF_FALL], layout.edges[b + 1] - first);
    }
    // The bands start at bin 1, so this gain would otherwise keep the 1 it was initialised with.
    state.binGains[0] = 0;
    vec_multiply_pairs(re, im, re, im, state.binGains.data(), layout.edges[layout.count]);
}

// Must run after every change of `live`. The adaptive thresholds are missing here because they
// change with the band gains in each frame.
void deriveLevels(AecPostFilterState& state) {
    const auto& live = state.live;
    const float baseDb = live[AEC_PF_THRESHOLD_DB];
    state.floorGain = dsp_db_to_linear(-live[AEC_PF_FLOOR_DB]);
    state.fixedThresholds = {powerRatio(baseDb + live[AEC_PF_LOW_OFFSET_DB]), powerRatio(baseDb),
                             powerRatio(baseDb + live[AEC_PF_HIGH_OFFSET_DB]),
                             powerRatio(baseDb + live[AEC_PF_TOP_OFFSET_DB])};
}

}  // namespace

void aec_postfilter_init(AecPostFilterState& state, const core_config& config, uint32_t fftSize) {
    state.bins = fftSize / 2;
    state.fixedLayout = makeLayout(kFixedTopsHz, 1.0f, config.sampleRate, fftSize);
    state.adaptiveLayout = makeLayout(kAdaptiveTopsHz, 1.01f, config.sampleRate, fftSize);
    state.binGains.fill(1.0f);
    aec_postfilter_reset(state);
    std::ranges::copy(kInitialValues, state.pending.begin());
    state.live = state.pending;
    deriveLevels(state);
}

core_status aec_postfilter_set_param(AecPostFilterState& state, uint32_t index, float value) {
    return store_param(state.pending, index, value, kRanges);
}

void aec_postfilter_update(AecPostFilterState& state) {
    if (state.live == state.pending)
        return;
    // Switching on or off discards the learnt gains, which may no longer fit the echo. The test
    // needs the old value, so it comes before the copy.
    if (state.live[AEC_PF_ENABLE] != state.pending[AEC_PF_ENABLE])
        aec_postfilter_reset(state);
    state.live = state.pending;
    deriveLevels(state);
}

// The bin gains are kept, so the output does not jump.
void aec_postfilter_reset(AecPostFilterState& state) { state.bandGains.fill(kInitialBandGain); }

void aec_postfilter_process(AecPostFilterState& state, float* re, float* im, const AecSpectrum& echo) {
    // Updating first lets a change of the switch act on this very frame. While it is off, the
    // spectrum passes unchanged and nothing is learnt.
    aec_postfilter_update(state);
    if (state.live[AEC_PF_ENABLE] != 0)
        aec_postfilter_run(state, re, im, echo);
}

}  // namespace qvapo
