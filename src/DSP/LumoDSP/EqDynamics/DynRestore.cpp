#include "DSP/LumoDSP/EqDynamics/DynRestore.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "DSP/LumoDSP/EqDynamics/Restoration.h"
#include "DSP/Primitives/Speakers.h"

namespace qvapo {
namespace {

constexpr uint32_t kSubBlockFrames = 32;
constexpr uint32_t kSurroundGlideSubBlocks = 16;

/// The work of a cycle is spread over its sub-blocks.
enum Phase : uint32_t { kDetectLow, kDetectHigh, kComputeGains, kRest, kCycleSubBlocks };

constexpr float kThreeFrontsGain = 0.55f;

bool isEnabled(const dyn_restore_state& s) { return s.live.enable != 0.0f && s.live.strength > 0.0f; }

// ---- Design

void dyn_restore_design_surround(dyn_restore_state& s) {
    dsp_biquad_coefs eq{.b0 = 1.0f};
    float gain = s.levelGain;
    if (isEnabled(s)) {
        eq = designFixedShelves(s.tuning.surroundLowDb, s.tuning.surroundHighDb,
                                static_cast<float>(s.sampleRate));
        gain *= s.tuning.makeUpGain;
    }
    s.rootDcGain = std::sqrt((eq.b0 + eq.b1 + eq.b2) / (1.0f - eq.negA1 - eq.negA2));
    s.nyquistGain = (eq.b0 - eq.b1 + eq.b2) / (1.0f + eq.negA1 - eq.negA2);
    s.surroundEqTarget = {eq.negA1, eq.negA2, gain * eq.b0, gain * eq.b1, gain * eq.b2};
    dsp_ramp_set_target(s.surroundBandGain, s.nyquistGain * gain,
                        size_t{kSurroundGlideSubBlocks} * kSubBlockFrames);
}

void dyn_restore_compute_gains(dyn_restore_state& s) {
    float bandGain = s.levelGain;
    if (isEnabled(s)) {
        const dyn_restore_tuning& t = s.tuning;
        const float treble = (4.0f * t.highBoostScale * s.high.boost + 1.0f) * s.nyquistGain;
        const float bass = (4.0f * t.lowBoostScale * s.low.boost + 1.0f) * s.rootDcGain;
        const auto [pole, b0, b1] = designTrebleBoost(treble, t.highShelfPole);
        s.frontTiltTarget = {pole, b0 * s.levelGain * t.makeUpGain, b1 * s.levelGain * t.makeUpGain};
        s.frontShelfTarget = designBassBoost(bass, t.lowShelfNegPole);
        bandGain = s.levelGain * treble * t.makeUpGain;
    } else {
        s.frontTiltTarget = {0.0f, s.levelGain, 0.0f};
        dsp_biquad_set_passthrough(s.frontShelfTarget);
    }
    s.frontBandGainCount = kCycleSubBlocks;
    dsp_ramp_set_target(s.frontBandGain, bandGain, size_t{kCycleSubBlocks} * kSubBlockFrames);
}

/// Takes the pending parameters over and sets every target from them.
void dyn_restore_configure(dyn_restore_state& s) {
    s.live = s.pending;
    s.levelGain = dsp_db_to_linear(s.live.levelDb);
    s.tuning = dyn_restore_tuning_for(s.live.strength, s.sampleRate);
    dyn_restore_design_surround(s);
    dyn_restore_compute_gains(s);
}

void dyn_restore_update(dyn_restore_state& s) {
    if (s.pending == s.live)
        return;
    dyn_restore_configure(s);
    s.surroundGlideCount = kSurroundGlideSubBlocks;
    dsp_biquad_ramp_step(s.surroundEqStep, s.surroundEqTarget, s.surroundEq, 1.0f / kSurroundGlideSubBlocks);
}

// ---- Detection

void dyn_restore_measure(dyn_restore_state& s, const ChannelSet& in, size_t first) {
    const float* left = in[kFrontLeft];
    const float* right = in[kFrontRight];
    const float* centre = (s.layout.speakerBits & speakerBit(kFrontCentre)) ? in[kFrontCentre] : nullptr;
    if (!left || !right)
        return;

    std::array<float, kSubBlockFrames> mono;
    for (size_t i = 0; i < kSubBlockFrames; ++i) {
        const float pair = left[first + i] + right[first + i];
        mono[i] =
            centre ? kThreeFrontsGain * pair + kThreeFrontsGain * centre[first + i] : kFrontPairGain * pair;
    }
    s.cyclePeak = std::max(s.cyclePeak, peakMagnitude(mono.data(), mono.size()));

    std::array<float, kSubBlockFrames> band;
    dsp_biquad_process_strided(band.data(), mono.data(), s.detectors.low, s.low.filter, band.size() / 2, 1,
                               2);
    s.low.sum += dsp_sum_of_abs(band.data(), band.size() / 2);
    dsp_biquad_process(band.data(), mono.data(), s.detectors.high, s.high.filter, band.size());
    s.high.sum += dsp_sum_of_abs(band.data(), band.size());
}

void trackReference(dyn_restore_band& band, float level) {
    constexpr uint32_t kHoldCycles = 4;
    constexpr float kDecay = 0.975f;

    const float leaving = std::exchange(band.history[band.index], level);
    band.index = (band.index + 1) % band.history.size();
    if (leaving > band.reference) {
        band.reference = leaving;
        band.holdCount = 0;
    } else if (++band.holdCount > kHoldCycles) {
        band.reference *= kDecay;
    }
}

/// Ends a band's cycle. Its boost rises at once and falls by `release`.
void detect(const dyn_restore_state& s, dyn_restore_band& band, float weight, float release) {
    const float level = weight * dyn_restore_fourth_root(s.normalizer * std::exchange(band.sum, 0.0f));
    trackReference(band, level);
    const float rise = onsetRise(level, band.reference, s.tuning.detectionThreshold);
    const float boost = std::min(rise * s.tuning.detectionGain * 0.5f, kMaxOnsetBoost);
    band.boost = releaseBoost(band.boost, boost, release);
}

void dyn_restore_analyze(dyn_restore_state& s, const ChannelSet& in, size_t first) {
    dyn_restore_measure(s, in, first);
    switch (s.phase) {
        case kDetectLow:
            s.peakTracker = followPeak(s.peakTracker, std::exchange(s.cyclePeak, 0.0f));
            s.normalizer = 1.0f / s.peakTracker;
            detect(s, s.low, kLowBandWeight, s.tuning.lowRelease);
            break;
        case kDetectHigh: detect(s, s.high, kHighBandWeight, s.tuning.highRelease); break;
        case kComputeGains: dyn_restore_compute_gains(s); break;
        default: break;
    }
    s.phase = (s.phase + 1) % kCycleSubBlocks;
}

// ---- Glides

void dyn_restore_glide_front(dyn_restore_state& s) {
    const auto glide = [share = s.glideCoef](float& value, float target) {
        constexpr float kSmallestStep = 1.1920929e-6f;
        const float step = (target - value) * share;
        value = std::abs(step) <= kSmallestStep ? target : value + step;
    };
    using Coefs = dsp_biquad_coefs;
    for (const auto coef : {&Coefs::negA1, &Coefs::negA2, &Coefs::b0, &Coefs::b1, &Coefs::b2})
        glide(s.frontShelf.*coef, s.frontShelfTarget.*coef);
    for (size_t i = 0; i < s.frontTilt.size(); ++i)
        glide(s.frontTilt[i], s.frontTiltTarget[i]);
}

void dyn_restore_finish_surround_glide(dyn_restore_state& s) {
    s.surroundEq = s.surroundEqTarget;
    s.surroundGlideCount = 0;
    dsp_ramp_reset(s.surroundBandGain);
}

void glideSurround(dyn_restore_state& s) {
    if (s.surroundGlideCount == 1) {
        dyn_restore_finish_surround_glide(s);
    } else if (s.surroundGlideCount > 1) {
        --s.surroundGlideCount;
        dsp_biquad_ramp_advance(s.surroundEq, s.surroundEqStep, 1);
    }
}

void advanceBandGains(dyn_restore_state& s) {
    s.surroundBandGain.current += kSubBlockFrames * s.surroundBandGain.step;
    if (s.frontBandGainCount == 0)
        return;
    if (--s.frontBandGainCount == 0)
        dsp_ramp_reset(s.frontBandGain);
    else
        s.frontBandGain.current += kSubBlockFrames * s.frontBandGain.step;
}

// ---- Filtering

void dyn_restore_biquad(dyn_restore_state& s, size_t position, float* out, const float* in,
                        const dsp_biquad_coefs& coefs) {
    dsp_biquad_process(out, in, coefs, s.biquadStates[position], kSubBlockFrames);
}

void dyn_restore_front_chain(dyn_restore_state& s, size_t position, float* out, const float* in) {
    dsp_first_order_process(out, in, s.frontTilt, s.tiltStates[position], kSubBlockFrames);
    dyn_restore_biquad(s, position, out, out, s.frontShelf);
}

/// Does one position's share of the sub-block that starts at frame `first`.
void processPosition(dyn_restore_state& s, const band_table& io, size_t position, size_t first) {
    const bool isLfe = position == kLowFrequency;
    const bool isFront = position < kLowFrequency;
    if (!(isLfe || s.layout.hasSlot(position)))
        return;

    const dsp_ramp gain = isLfe ? dsp_ramp{s.levelGain} : isFront ? s.frontBandGain : s.surroundBandGain;
    for (size_t band = 0; band < kUpperBands; ++band) {
        const float* in = io.inBand[band][position];
        float* out = io.outBand[band][position];
        if (in && out)
            dsp_scale_or_ramp(out + first, in + first, gain.current, gain.step, kSubBlockFrames);
    }

    if (!io.in[position] || !io.out[position])
        return;
    const float* in = io.in[position] + first;
    float* out = io.out[position] + first;
    if (isLfe)
        dsp_buffer_scale(out, in, s.levelGain, kSubBlockFrames);
    else if (isFront)
        dyn_restore_front_chain(s, position, out, in);
    else
        dyn_restore_biquad(s, position, out, in, s.surroundEq);
}

}  // namespace

float dyn_restore_fourth_root(float x) {
    if (x < 0.1f)
        return 5.623413f * x;
    if (x < 1.9f)
        return (x - 0.1f) * 0.339841f + 0.562341f;
    if (x < 20.0f)
        return (x - 1.9f) * 0.051972f + 1.174055f;
    if (x < 131.0f)
        return (x - 20.0f) * 0.011427f + 2.114743f;
    return (x - 131.0f) * 0.002578f + 3.383123f;
}

void dyn_restore_init(dyn_restore_state& state, const core_config& config) {
    state.sampleRate = config.sampleRate;
    state.blockFrames = config.blockFrames;
    state.layout = *dsp_get_channel_layout(config.outLayout);
    state.detectors = dyn_restore_detectors_for(config.sampleRate);
    state.glideCoef = static_cast<float>(1.0 - std::pow(0.9, 176400.0 / config.sampleRate));
    state.pending.strength = kDynRestoreDefaultStrength;
    dyn_restore_configure(state);

    dyn_restore_finish_surround_glide(state);
    state.frontShelf = state.frontShelfTarget;
    state.frontTilt = state.frontTiltTarget;
    state.frontBandGainCount = 0;
    dsp_ramp_reset(state.frontBandGain);
}

void dyn_restore_clear_history(dyn_restore_state& state) {
    state.biquadStates = {};
    state.tiltStates = {};
    state.low.filter = state.high.filter = {};
}

core_status dyn_restore_set_param(dyn_restore_state& state, uint32_t index, float value) {
    switch (index) {
        case DYN_RESTORE_ENABLE: return store_param(state.pending.enable, value, kUnitRange);
        case DYN_RESTORE_STRENGTH: return store_param(state.pending.strength, value, kUnitRange);
        case DYN_RESTORE_LEVEL_DB: return store_param(state.pending.levelDb, value, {-40.0f, 0.0f});
        default: return CORE_BAD_INDEX;
    }
}

void dyn_restore_process(dyn_restore_state& state, const band_table& io) {
    dyn_restore_update(state);
    for (size_t first = 0; first + kSubBlockFrames <= state.blockFrames; first += kSubBlockFrames) {
        dyn_restore_analyze(state, io.in, first);
        dyn_restore_glide_front(state);
        glideSurround(state);
        for (size_t position = 0; position < kChannelPositions; ++position)
            processPosition(state, io, position, first);
        advanceBandGains(state);
    }
}

}  // namespace qvapo
