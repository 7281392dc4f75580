/*
 * Widens the front pair of a block in two steps that keep their filter histories in the state.
 * widen reads the input and writes a mix of the dry signal, its treble and the band-passed mid and
 * side to the output; addBinauralCues then reworks that output in place. stereo_enhance_init has
 * to come before the first block, because it designs the high-pass, attaches the delay lines and
 * sets the block length.
 */
#include "DSP/LumoDSP/Spatial/StereoEnhance.h"

#include <algorithm>
#include <numbers>

#include "DSP/LumoDSP/Spatial/FourChannels.h"
#include "DSP/Primitives/Speakers.h"

namespace qvapo {
namespace {

using Block = std::array<float, stereo_enhance_state::kMaxBlockFrames>;

constexpr double kHighpassHz = 600;
constexpr float kMidGain = 0.16f;
constexpr float kSideGain = 0.8f;
constexpr float kDenormalGuard = 1e-10f;

// With b1 at 0 and b2 = -b0, both filters reject DC and Nyquist, and b0 = (1 + negA2) / 2 makes
// the peak gain 1. At 48 kHz the mid band peaks near 1.67 kHz and the side band near 490 Hz.
constexpr dsp_biquad_coefs kMidBandpass{1.4807285f, -0.51698214f, 0.24150892f, 0, -0.24150892f};
constexpr dsp_biquad_coefs kSideBandpass{1.7689559f, -0.77262753f, 0.11368624f, 0, -0.11368624f};

/// First-order sections on one pole: presence in the first two lanes, cross-feed in the other two.
constexpr float kBinauralPole = 0.84859157f;
// Presence and cross-feed are complementary: their b0 add up to 1 and their b1 to minus the pole,
// so the two responses sum to 1. Each passes half at DC; at Nyquist presence passes about 0.93 and
// cross-feed 0.07. Changing one lane pair alone breaks this.
constexpr Float4 kBinauralB0{0.90023184f, 0.90023184f, 0.09976819f, 0.09976819f};
constexpr Float4 kBinauralB1{-0.82452756f, -0.82452756f, -0.024063964f, -0.024063964f};

void filterForWidening(stereo_enhance_state& s, FourOutputs out, FourInputs in) {
    const auto lanes = [&](float dsp_biquad_coefs::*coef) {
        return Float4{s.highpass.*coef, s.highpass.*coef, kMidBandpass.*coef, kSideBandpass.*coef};
    };
    const Float4 negA1 = lanes(&dsp_biquad_coefs::negA1), negA2 = lanes(&dsp_biquad_coefs::negA2);
    const Float4 b0 = lanes(&dsp_biquad_coefs::b0), b1 = lanes(&dsp_biquad_coefs::b1),
                 b2 = lanes(&dsp_biquad_coefs::b2);
    auto h = s.widening;
    filterFourChannels(out, in, s.blockFrames, [&](Float4 input) {
        const Float4 x = input + kDenormalGuard;
        // High-pass and band-pass filters reject the constant added to the input, so a second one
        // goes into the feedback sum to keep a decaying tail from becoming denormal.
        const Float4 y =
            (negA1 * h.y1 + (b0 * x + b1 * h.x1)) + ((negA2 * h.y2 + kDenormalGuard) + b2 * h.x2);
        h = {.x1 = x, .x2 = h.x1, .y1 = y, .y2 = h.y1};
        return y;
    });
    s.widening = h;
}

void widen(stereo_enhance_state& s, const band_table& io) {
    const float* const left = io.in[kFrontLeft];
    const float* const right = io.in[kFrontRight];
    Block leftTreble, rightTreble, mid, side;
    dsp_sum_difference_half(mid.data(), side.data(), left, right, s.blockFrames);
    filterForWidening(s, {leftTreble.data(), rightTreble.data(), mid.data(), side.data()},
                      {left, right, mid.data(), side.data()});

    // The opposite side gains do the widening. For a sound of 1 in the left only, mid and side are
    // 0.5 each; with both band-passes at gain 1 they add 0.08 + 0.4 = 0.48 on the left and 0.08 -
    // 0.4 = -0.32 on the right.
    const auto mix = [&](SpeakerSlot slot, const Block& treble, float sideGain) {
        const FourInputs inputs{io.in[slot], treble.data(), mid.data(), side.data()};
        const std::array gains{1.0f, s.params[STEREO_ENHANCE_HF_BOOST], kMidGain, sideGain};
        dsp_mix_weighted(io.out[slot], inputs.data(), gains.data(), inputs.size(), s.blockFrames);
    };
    mix(kFrontLeft, leftTreble, kSideGain);
    mix(kFrontRight, rightTreble, -kSideGain);
}

void addBinauralCues(stereo_enhance_state& s, float* left, float* right) {
    Block leftPresence, rightPresence, intoLeft, intoRight;
    // Both channels enter their delay lines before either is overwritten by the mix below, so each
    // cross-feed comes from the widened signal alone. 23 frames are about 0.48 ms at 48 kHz.
    dsp_delay_line_process(intoRight.data(), left, s.delay[kFrontLeft], s.blockFrames);
    dsp_delay_line_process(intoLeft.data(), right, s.delay[kFrontRight], s.blockFrames);

    auto h = s.binaural;
    filterFourChannels({leftPresence.data(), rightPresence.data(), intoLeft.data(), intoRight.data()},
                       {left, right, intoLeft.data(), intoRight.data()}, s.blockFrames, [&](Float4 input) {
                           const Float4 x = input + kDenormalGuard;
                           // Needs the previous input in `h.x1`, which may therefore be replaced
                           // only afterwards.
                           h.y1 = (kBinauralPole * h.y1 + kDenormalGuard) +
                                  (kBinauralB0 * x + kBinauralB1 * h.x1);
                           h.x1 = x;
                           return h.y1;
                       });
    s.binaural = h;

    // At the default levels a low note of 1 in both channels stays near 1: 0.6 x 1 + 0.4 x (0.5 +
    // 0.5), apart from the short delay of the cross-feed.
    const auto mix = [&](float* samples, const Block& presence, const Block& crossfeed) {
        const float binaural = s.params[STEREO_ENHANCE_BINAURAL_LEVEL];
        const std::array<const float*, 3> inputs{samples, presence.data(), crossfeed.data()};
        const std::array gains{s.params[STEREO_ENHANCE_ORIG_LEVEL], binaural, binaural};
        dsp_mix_weighted(samples, inputs.data(), gains.data(), inputs.size(), s.blockFrames);
    };
    mix(left, leftPresence, intoLeft);
    mix(right, rightPresence, intoRight);
}

void stereo_enhance_run(stereo_enhance_state& s, const band_table& io) {
    widen(s, io);
    addBinauralCues(s, io.out[kFrontLeft], io.out[kFrontRight]);
}

}  // namespace

void stereo_enhance_init(stereo_enhance_state& state, const core_config& config) {
    for (size_t side = 0; side < state.delay.size(); ++side)
        dsp_delay_line_init(state.delay[side], state.delayStore[side].data(), state.delayStore[side].size());
    state.blockFrames = config.blockFrames;
    dsp_design_highpass_biquad(state.highpass, dsp_radians_per_sample(kHighpassHz, config.sampleRate),
                               std::numbers::sqrt2 / 2);
    std::copy(kStereoEnhanceDefaults.begin() + STEREO_ENHANCE_HF_BOOST, kStereoEnhanceDefaults.end(),
              state.params.begin() + STEREO_ENHANCE_HF_BOOST);
}

void stereo_enhance_clear_history(stereo_enhance_state& state) {
    state.widening = {};
    state.binaural = {};
    for (dsp_delay_line& line : state.delay)
        dsp_delay_line_clear(line);
}

core_status stereo_enhance_set_param(stereo_enhance_state& state, uint32_t index, float value) {
    return index < state.params.size() ? store_param(state.params[index], value, kStereoEnhanceRange)
                                       : CORE_BAD_INDEX;
}

void stereo_enhance_process(stereo_enhance_state& state, const band_table& io) {
    constexpr size_t kChannels = 2;
    // A switch and not a blend: any value but 0, even 0.1, runs the whole effect. While it is off,
    // the filter histories and delay lines stand still.
    if (state.params[STEREO_ENHANCE_ENABLE] != 0)
        stereo_enhance_run(state, io);
    else
        dsp_copy_masked_channels(io.out.data(), io.in.data(), kMaskStereo, kChannels, state.blockFrames);
    dsp_buffer_copy(io.out[kLowFrequency], io.in[kLowFrequency], state.blockFrames);
    dsp_route_channels_gain_delay(io, 1.0f, 0.0f, nullptr, kChannels, state.blockFrames);
}

}  // namespace qvapo
