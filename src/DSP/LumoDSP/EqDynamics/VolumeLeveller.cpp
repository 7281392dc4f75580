/*
 * Evens out loudness by measuring power over fixed periods and ramping gains towards what a curve
 * or an AGC asks for. Each block may start a period, which takes over parameters, then adds to the
 * measurement and, if it completes the period, computes new targets. The audio is delayed and then
 * scaled in place. Two paths carry the gains: the main one, and one for the centre while it is
 * emphasised. A block holds several periods or a period several blocks, and the sub-block fields
 * describe both cases.
 */
#include "DSP/LumoDSP/EqDynamics/VolumeLeveller.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>

#include "DSP/Primitives/Speakers.h"

namespace qvapo {
namespace {

using gain_path = volume_leveller_state::gain_path;

// The range that a setter enforces and the value that initialisation gives.
struct ParamInfo {
    param_range range;
    float initial;
};

// Indexed by parameter, so the rows must keep the order of the enumeration. Initialisation
// replaces the sample rate with that of the format.
constexpr std::array<ParamInfo, LEVELLER_PARAM_COUNT> kParams{{
    {kUnitRange, 0.0f},                      // ENABLE
    {kUnitRange, 0.0f},                      // CENTRE_ENABLE
    {kUnitRange, kLevellerDefaultStrength},  // STRENGTH
    {kUnitRange, 0.5f},                      // CENTRE_AMOUNT
    {{0.0f, 2.0f}, 0.0f},                    // VARIANT
    {kUnitRange, 0.0f},                      // EXTERNAL_ENABLE
    {{-40.0f, 40.0f}, -20.0f},               // EXTERNAL_OFFSET_DB
    {{-100.0f, 0.0f}, -100.0f},              // EXTERNAL_LEVEL_DB
    {kUnitRange, 0.0f},                      // FREEZE
    {kUnitRange, 0.0f},                      // METER_ENABLE
    {{16000.0f, 48000.0f}, 48000.0f},        // SAMPLE_RATE
    {{-100.0f, -6.0f}, -11.0f},              // AGC_TARGET_DB
    {{0.0f, 30.0f}, 6.0f},                   // AGC_MAX_BOOST_DB
    {{0.0f, 30.0f}, 3.0f},                   // AGC_MAX_CUT_DB
    {kUnitRange, 0.0f},                      // AGC_BOOST_RATIO
    {kUnitRange, 0.5f},                      // AGC_CUT_RATIO
    {{0.0f, 20.0f}, 0.0f},                   // AGC_MAKEUP_DB
    {kUnitRange, 1.0f},                      // AGC_FAST_RECOVERY
    {{1.0f, 40000.0f}, 20000.0f},            // SPARE_A
    {{1.0f, 40000.0f}, 20000.0f},            // SPARE_B
}};

constexpr float kPowerFloor = 1e-12f;     // gives silence a finite level
constexpr float kSurroundWeight = 1.41f;  // as in ITU-R BS.1770

constexpr float kLoudVariantDb = 4.0f;
constexpr float kLoudVariantRelief = 1.03f;
constexpr float kQuietVariantDb = -9.0f;

constexpr float kExternalRiseMs = 100.0f;
constexpr float kExternalFallMs = 8000.0f;
constexpr float kExternalBaseDb = 75.0f;     // below the reference, before the offset
constexpr float kExternalMinBoostDb = 1.0f;  // the extra boost is reckoned in shares of the curve's

constexpr float kCentreEngagedAmount = 0.3f;
constexpr float kCentreEngagementPerAmount = 3.3333333f;
constexpr float kDuckShare = 0.4f;
constexpr float kSplitDuckFromAmount = 0.5f;
constexpr float kSplitDuckPerAmount = 0.79999995f;

// Any value but 0 counts as on, which also serves to ask whether a strength or an amount is set.
bool isOn(const volume_leveller_state& state, volume_leveller_param param) {
    return state.live[param] != 0.0f;
}

bool isSurround(size_t position) { return position >= kBackLeft; }

bool carries(const volume_leveller_state& state, const band_table& io, size_t position) {
    return state.layout->hasSlot(position) && io.in[position] && io.out[position];
}

// The external level at which no boost is wanted. The initial offset of -20 puts it 55 dB below
// the reference.
float externalBaseDb(const volume_leveller_state& state) {
    return state.config.referenceDb - (state.live[LEVELLER_EXTERNAL_OFFSET_DB] + kExternalBaseDb);
}

float strengthFactor(const volume_leveller_state& state) {
    if (!isOn(state, LEVELLER_CENTRE_ENABLE))
        return 0.0f;
    const float amount = state.live[LEVELLER_CENTRE_AMOUNT];
    // An amount of 0.15 gives about 0.5; from 0.3 on, the factor is 1.
    return amount < kCentreEngagedAmount ? amount * kCentreEngagementPerAmount : 1.0f;
}

// ---- Set-up

/// An upmix ahead of the leveller can deliver a centre that the output has no speaker for.
uint32_t layoutWithCentre(uint32_t id, bool forceLayout) {
    // Naming a centre that never arrives does no harm, because carries() also asks for its
    // buffers.
    switch (id) {
        case DSP_LAYOUT_STEREO:
        case DSP_LAYOUT_STEREO_ALT: return DSP_LAYOUT_3_0;
        case DSP_LAYOUT_2_1: return DSP_LAYOUT_3_1;
        case DSP_LAYOUT_QUAD: return DSP_LAYOUT_5_0;
        case DSP_LAYOUT_4_1: return DSP_LAYOUT_5_1;
        default: return forceLayout ? DSP_LAYOUT_RIGHT : id;
    }
}

void initDelayLines(volume_leveller_state& state) {
    // A block shorter than a period waits for the rest of that period's measurement.
    const uint32_t frames =
        std::min(state.rate->delayFrames + state.rate->analysisFrames - state.subBlockFrames,
                 volume_leveller_state::kMaxDelayFrames);
    for (size_t p = 0; p < kChannelPositions; ++p) {
        dsp_delay_line_init(state.delay[p], state.delayStore[p].data(), frames);
        // Each position owns kUpperBands consecutive lines, of which those for bands in use are
        // set up.
        for (size_t line = kUpperBands * p; line < kUpperBands * p + state.upperBands; ++line)
            dsp_delay_line_init(state.bandDelay[line], state.bandDelayStore[line].data(), frames);
    }
}

void volume_leveller_setup_rate(volume_leveller_state& state) {
    const float sampleRate = state.live[LEVELLER_SAMPLE_RATE];
    state.rate = &leveller_rate_for(static_cast<uint32_t>(sampleRate));
    // One of the two lengths must be a multiple of the other. A block of 1000 frames with periods
    // of 256 would have three sub-blocks, and its last 232 frames would be neither measured nor
    // scaled.
    state.subBlockFrames = std::min(state.rate->analysisFrames, state.blockFrames);
    state.subBlocks = state.blockFrames / state.subBlockFrames;
    initDelayLines(state);

    // Trackers and smoothers advance once a period, so their coefficients are derived from periods
    // per second and not from the sample rate.
    const float blockRate = sampleRate / static_cast<float>(state.rate->analysisFrames);
    leveller_tracker_init(state.tracker, state.config.mode, state.config.referenceDb, blockRate);
    leveller_agc_init(state.agc, blockRate);
    leveller_centre_init(state.centre, state.config.referenceDb, blockRate);
    state.external.riseCoef = dsp_rise_time_to_coef(kExternalRiseMs, blockRate);
    state.external.fallCoef = dsp_rise_time_to_coef(kExternalFallMs, blockRate);
}

// ---- Parameters

/// How much `gainDb` changes when the curve's boost grows by `extraBoostDb`.
float gainFromExtraBoost(const leveller_curve& curve, float gainDb, float extraBoostDb) {
    // The gain uses some share of the curve's boost, and the extra boost is used in the same
    // share: at 4 dB on a curve of 10 dB, 5 dB more adds 2 dB. The boost must not be 0 unless the
    // gain is at its maximum.
    return extraBoostDb * (gainDb == curve.maxGainDb ? curve.maxGainFraction : gainDb / curve.boostDb);
}

/// Chooses the curve. The gain moves with it, so that a change of strength is heard at once.
void volume_leveller_compute_target(volume_leveller_state& state, float strength) {
    // A variant overrides the strength and levels at the full amount.
    float boostDb = leveller_boost_for_strength(isOn(state, LEVELLER_VARIANT) ? 1.0f : strength);
    if (isOn(state, LEVELLER_EXTERNAL_ENABLE))
        boostDb = std::max(boostDb, kExternalMinBoostDb);

    // Uses the old curve, so this must come before it is replaced. A curve without boost has no
    // share to work out and is passed over.
    if (state.levellingActive && state.curve.boostDb > 0.0f)
        state.gainDb += gainFromExtraBoost(state.curve, state.gainDb, boostDb - state.curve.boostDb);
    state.curve = leveller_make_curve(boostDb, state.config.referenceDb, state.config.mode);
}

/// Does what a new live value calls for, and returns whether the curve depends on it.
bool reactTo(volume_leveller_state& state, uint32_t param) {
    switch (param) {
        case LEVELLER_STRENGTH:
        case LEVELLER_EXTERNAL_OFFSET_DB: return true;
        case LEVELLER_CENTRE_AMOUNT:
            volume_leveller_select_curve(state.centre, state.live[LEVELLER_CENTRE_AMOUNT]);
            return false;
        case LEVELLER_VARIANT: state.outputFilter = {}; return true;
        case LEVELLER_EXTERNAL_ENABLE:
            // Restarts the tracked level where it asks for no boost, so that a level from an
            // earlier use has no effect.
            state.external.levelDb = externalBaseDb(state);
            if (!isOn(state, LEVELLER_EXTERNAL_ENABLE))
                state.pending[LEVELLER_EXTERNAL_LEVEL_DB] = kParams[LEVELLER_EXTERNAL_LEVEL_DB].initial;
            return true;
        case LEVELLER_METER_ENABLE:
            if (isOn(state, LEVELLER_METER_ENABLE))
                state.peakMeter = 0.0f;
            return false;
        default: return false;
    }
}

void takePendingParams(volume_leveller_state& state) {
    bool curveChanged = false;
    for (uint32_t param = 0; param < LEVELLER_PARAM_COUNT; ++param) {
        // A value the host wrote straight into `live` also differs here, and goes back to the
        // pending one before the host is asked again.
        if (state.live[param] != state.pending[param]) {
            state.live[param] = state.pending[param];
            curveChanged |= reactTo(state, param);
        }
    }
    // Once after the loop, so that several changes move the gain a single time and from complete
    // settings.
    if (curveChanged)
        volume_leveller_compute_target(state, state.live[LEVELLER_STRENGTH]);
}

// Hands the host the address of the live value, past the range check and reactTo(). It must follow
// takePendingParams, which would otherwise undo what the host wrote. Firm mode asks about
// freezing, the other modes about the external level.
void consultHost(volume_leveller_state& state) {
    const bool firm = state.config.mode == LEVELLER_MODE_FIRM;
    if (const auto callback = firm ? state.config.freezeCallback : state.config.levelCallback)
        callback(&state.live[firm ? LEVELLER_FREEZE : LEVELLER_EXTERNAL_LEVEL_DB]);
}

// Settings change here and nowhere else while running, so a period is measured and levelled under
// one set of them.
void startPeriod(volume_leveller_state& state) {
    takePendingParams(state);
    consultHost(state);

    state.centreActive =
        isOn(state, LEVELLER_CENTRE_ENABLE) && isOn(state, LEVELLER_CENTRE_AMOUNT) && state.centreAvailable;
    state.levellingActive =
        (isOn(state, LEVELLER_ENABLE) && (isOn(state, LEVELLER_STRENGTH) || isOn(state, LEVELLER_VARIANT))) ||
        isOn(state, LEVELLER_EXTERNAL_ENABLE);
    // A path outlasts its switch until it has ramped back to unity.
    state.centrePath.active = state.centreActive || state.centre.boostDb > 0.0f;
    // The main path also runs for the centre alone, since emphasis may shift the main gain.
    const bool wasActive = std::exchange(
        state.mainPath.active, state.levellingActive || state.centreActive || state.mainPath.gain != 1.0f);
    // The quiet variant's contour runs only on an active path: while the path rested, it followed nothing.
    if (state.mainPath.active && !wasActive)
        state.outputFilter = {};

    // Starts from the floor and not from 0, so that the logarithm of a silent period stays finite.
    std::fill_n(state.mainPath.power.begin(), state.subBlocks, kPowerFloor);
    std::fill_n(state.centrePath.power.begin(), state.subBlocks, kPowerFloor);
}

// ---- Measurement and gains

void volume_leveller_measure(volume_leveller_state& state, const band_table& io) {
    // Divides by the whole period even when a block covers part of it. Two blocks of 128 in a
    // period of 256 each add their half of the mean, and the sum is complete at the period's end.
    const float perFrame = 1.0f / static_cast<float>(state.rate->analysisFrames);
    std::array<float, volume_leveller_state::kMaxBlockFrames> filtered;
    for (size_t p = 0; p < kChannelPositions; ++p) {
        if (!state.layout->hasSlot(p) || !io.in[p])
            continue;
        // The whole block is filtered in one go and then cut into sub-blocks, so the filter state
        // runs on across periods.
        dsp_biquad_process(filtered.data(), io.in[p], state.rate->preFilter, state.preFilter[p],
                           state.blockFrames);

        // The centre is kept apart, because its emphasis compares it with the rest.
        gain_path& path = p == kFrontCentre ? state.centrePath : state.mainPath;
        const float weight = isSurround(p) ? kSurroundWeight : 1.0f;
        for (size_t k = 0; k < state.subBlocks; ++k) {
            const float energy =
                dsp_sum_of_squares(&filtered[k * state.subBlockFrames], state.subBlockFrames);
            // What cannot be measured counts as silence; it would stay in the filter and the trackers for
            // good.
            if (std::isfinite(energy))
                path.power[k] += weight * (energy * perFrame);
            else
                state.preFilter[p] = {};
        }
    }
}

void updatePeakMeter(volume_leveller_state& state) {
    // With short blocks the powers are still partial sums, but they can only grow within a period,
    // so the maximum ends up with the complete value. It is a power, not decibels.
    for (size_t k = 0; k < state.subBlocks; ++k)
        state.peakMeter = std::max(state.peakMeter, state.mainPath.power[k] + state.centrePath.power[k]);
}

float followTarget(volume_leveller_state& state, float levelDb) {
    const leveller_agc_settings settings{.targetDb = state.live[LEVELLER_AGC_TARGET_DB],
                                         .maxBoostDb = state.live[LEVELLER_AGC_MAX_BOOST_DB],
                                         .maxCutDb = state.live[LEVELLER_AGC_MAX_CUT_DB],
                                         .boostRatio = state.live[LEVELLER_AGC_BOOST_RATIO],
                                         .cutRatio = state.live[LEVELLER_AGC_CUT_RATIO],
                                         .fastRecovery = isOn(state, LEVELLER_AGC_FAST_RECOVERY)};
    // The makeup gain is left out of the stored gain. Stored, it would enter the next step and add
    // up from period to period.
    state.gainDb = leveller_agc_step(state.agc, settings, state.gainDb, levelDb);
    return state.gainDb + state.live[LEVELLER_AGC_MAKEUP_DB];
}

float followCurve(volume_leveller_state& state, float levelDb) {
    const bool frozen = state.live[LEVELLER_FREEZE] > 0.0f;
    // As with the makeup gain, a variant's offset goes into the result alone and leaves the
    // tracked gain untouched.
    state.gainDb = volume_leveller_gain_step(state.tracker, state.curve, state.gainDb, levelDb, frozen);

    const float variant = state.live[LEVELLER_VARIANT];
    if (variant == kLevellerVariantQuiet)
        return state.gainDb + kQuietVariantDb;
    if (variant != kLevellerVariantLoud)
        return state.gainDb;
    // The loud variant takes back most of a cut.
    const float loudDb = state.gainDb + kLoudVariantDb;
    const float reliefDb = (kLoudVariantRelief - state.curve.maxGainFraction) * state.curve.boostDb;
    // With a relief of 4.3 dB, a gain of -10 becomes -6 and then -1.7. A gain of -6 becomes -2,
    // and the relief stops at 0, so it never turns a cut into a boost.
    return loudDb < 0.0f ? std::min(reliefDb + loudDb, 0.0f) : loudDb;
}

/// Tracks the external level and returns by how much it asks for more boost than the curve has.
float externalBoostDb(volume_leveller_state& state) {
    auto& external = state.external;
    const float distance = state.live[LEVELLER_EXTERNAL_LEVEL_DB] - external.levelDb;
    // Rises in step with a 100 ms time and falls with one of 8 s, so that a short dip in the
    // external level barely lowers the boost.
    external.levelDb += distance * (distance > 0.0f ? external.riseCoef : external.fallCoef);

    // A tracked level 12 dB above the base, on a curve with 10 dB of boost, asks for 2 dB more.
    // The wish is capped at the curve's floor.
    const float wantedDb = std::min(external.levelDb - externalBaseDb(state), -leveller_curve::kFloorDb);
    return std::max(wantedDb - state.curve.boostDb, 0.0f);
}

float levellingGainDb(volume_leveller_state& state, float power) {
    const float levelDb = dsp_power_to_db(power);
    float gainDb =
        state.config.mode == LEVELLER_MODE_AGC ? followTarget(state, levelDb) : followCurve(state, levelDb);
    if (isOn(state, LEVELLER_EXTERNAL_ENABLE))
        gainDb += gainFromExtraBoost(state.curve, gainDb, externalBoostDb(state));
    return gainDb;
}

float duckShare(const volume_leveller_state& state) {
    if (!state.config.centreSplit)
        return kDuckShare;
    // With a split centre, ducking sets in above an amount of 0.5: 0.75 gives 0.2, and 1 gives
    // 0.4, the same as without the split.
    return std::max(state.live[LEVELLER_CENTRE_AMOUNT] - kSplitDuckFromAmount, 0.0f) * kSplitDuckPerAmount;
}

/// Turns the powers of the periods just completed into the targets of both paths.
void volume_leveller_apply_gain(volume_leveller_state& state) {
    // Periods are taken in order of time, as each moves the trackers on from where the last left
    // them.
    for (size_t k = 0; k < state.subBlocks; ++k) {
        const float mainPower = state.mainPath.power[k];
        const float centrePower = state.centrePath.power[k];

        float gainDb = 0.0f;
        if (state.levellingActive)
            gainDb = levellingGainDb(state, state.centreAvailable ? mainPower + centrePower : mainPower);

        float centreGain = 1.0f;
        if (state.centreActive) {
            const leveller_centre_gains emphasis = volume_leveller_compute_gain(
                state.centre, dsp_power_to_db(centrePower), dsp_power_to_db(mainPower), duckShare(state));
            // The headroom caps the levelling gain first; the emphasis then shifts the capped
            // value.
            gainDb = std::min(state.centre.headroomDb, gainDb) + emphasis.mainOffsetDb;
            centreGain = dsp_db_to_linear(emphasis.centreDb);
        }

        // Exactly 1 for 0 dB, because startPeriod lets the path rest only when its gain equals 1.
        state.mainPath.target[k] = gainDb == 0.0f ? 1.0f : dsp_db_to_linear(gainDb);
        // The emphasis comes on top of the main gain, so the centre still follows the levelling.
        state.centrePath.target[k] = centreGain * state.mainPath.target[k];
    }
    if (!state.centreActive)
        leveller_centre_reset(state.centre, state.gainDb);
}

// ---- Audio

void delayAudio(volume_leveller_state& state, const band_table& io) {
    // Runs whether or not a path is active, so that switching the leveller never changes the
    // latency.
    for (size_t p = 0; p < kChannelPositions; ++p) {
        if (carries(state, io, p))
            dsp_delay_line_process(io.out[p], io.in[p], state.delay[p], state.blockFrames);
    }
    dsp_route_channels_gain_delay(io, 1.0f, 0.0f, state.bandDelay.data(), kChannelPositions,
                                  state.blockFrames);
}

/// Scales one sub-block of a channel and of its upper bands.
void rampChannel(volume_leveller_state& state, const band_table& io, size_t position, size_t firstFrame,
                 const gain_path& path) {
    const auto ramp = [&](float* samples, float weight) {
        // Gain and step are both weighted, which scales the whole ramp evenly. The path itself
        // moves on only after the last channel, so its channels share one ramp.
        dsp_scale_or_ramp(samples, samples, weight * path.gain, weight * path.step, state.subBlockFrames);
    };

    float* samples = io.out[position] + firstFrame;
    float weight = 1.0f;
    float bandWeight = 1.0f;
    if (state.live[LEVELLER_VARIANT] == kLevellerVariantQuiet) {
        dsp_biquad_process(samples, samples, state.rate->outputFilter, state.outputFilter[position],
                           state.subBlockFrames);
        weight = isSurround(position) ? kSurroundWeight : 1.0f;
        // The upper bands do not pass the output filter and get a fixed gain in its place.
        bandWeight = weight * state.rate->highBandGain;
    }

    ramp(samples, weight);
    for (size_t band = 0; band < state.upperBands; ++band) {
        if (float* bandSamples = io.outBand[band][position])
            ramp(bandSamples + firstFrame, bandWeight);
    }
}

/// Ramps the channels of `positionMask` to each target of `path` in turn, a period for each.
void volume_leveller_apply_ramps(volume_leveller_state& state, const band_table& io, gain_path& path,
                                 uint32_t positionMask, bool newTargets) {
    for (size_t k = 0; k < state.subBlocks; ++k) {
        // Spread over a whole period, even if the block is shorter. With a period of 256 in blocks
        // of 64, the step serves this block and the next three, and the target is reached just as
        // a new one arrives. From 1.0 to 0.5 the step is -1/512.
        if (newTargets)
            path.step = (path.target[k] - path.gain) / static_cast<float>(state.rate->analysisFrames);
        for (size_t p = 0; p < kChannelPositions; ++p) {
            if ((positionMask & speakerBit(p)) && carries(state, io, p))
                rampChannel(state, io, p, k * state.subBlockFrames, path);
        }
        path.gain += static_cast<float>(state.subBlockFrames) * path.step;
    }
}

void restMainPath(volume_leveller_state& state) {
    // Puts the gain, the tracker and the external level back to neutral, so that levelling resumes
    // from unity and not from an old state.
    state.mainPath.gain = 1.0f;
    state.mainPath.step = 0.0f;
    state.gainDb = 0.0f;
    state.external.levelDb = externalBaseDb(state);
    leveller_tracker_reset(state.tracker);
}

void scaleAudio(volume_leveller_state& state, const band_table& io, bool newTargets) {
    // While the centre path is active, the main path leaves the centre out, so it is scaled once.
    // Otherwise the main path covers it.
    const uint32_t centreMask = state.centrePath.active ? speakerBit(kFrontCentre) : 0;
    if (state.mainPath.active)
        volume_leveller_apply_ramps(state, io, state.mainPath, ~centreMask, newTargets);
    else
        restMainPath(state);

    if (state.centrePath.active) {
        volume_leveller_apply_ramps(state, io, state.centrePath, centreMask, newTargets);
    } else {
        // Follows the gain the centre has just been given by the main path, so that the centre
        // path takes over without a jump. The main path must therefore be handled first.
        state.centrePath.gain = state.mainPath.gain;
        state.centrePath.step = 0.0f;
    }
}

}  // namespace

void volume_leveller_init(volume_leveller_state& state, const core_config& format,
                          const volume_leveller_config& config) {
    // Replaces the whole state, so nothing of an earlier stream remains. The configuration is
    // copied, and band counts above kUpperBands are cut down.
    state = {.config = config,
             .layout = dsp_get_channel_layout(layoutWithCentre(format.outLayout, config.forceLayout)),
             .upperBands = std::min<uint32_t>(format.upperBands, kUpperBands),
             .blockFrames = format.blockFrames};
    assert(state.layout && state.blockFrames > 0 &&
           state.blockFrames <= volume_leveller_state::kMaxBlockFrames);

    std::ranges::transform(kParams, state.pending.begin(), &ParamInfo::initial);
    state.pending[LEVELLER_SAMPLE_RATE] = static_cast<float>(format.sampleRate);
    // With both sets equal, the first period sees no change and reactTo() is not called. The lines
    // below do that work here, after the rate set-up that they build on.
    state.live = state.pending;

    volume_leveller_setup_rate(state);
    state.external.levelDb = externalBaseDb(state);
    volume_leveller_select_curve(state.centre, state.live[LEVELLER_CENTRE_AMOUNT]);
    volume_leveller_compute_target(state, state.live[LEVELLER_STRENGTH]);
}

core_status volume_leveller_set_param(volume_leveller_state& state, uint32_t index, float value) {
    if (index >= LEVELLER_PARAM_COUNT)
        return CORE_BAD_INDEX;
    // Firm mode asks the host about freezing and not about a level, so the external level cannot
    // be switched on there.
    if (index == LEVELLER_EXTERNAL_ENABLE && state.config.mode == LEVELLER_MODE_FIRM && value != 0.0f)
        return CORE_OUT_OF_RANGE;
    // The value waits in `pending` until the next period starts.
    return store_param(state.pending[index], value, kParams[index].range);
}

core_status volume_leveller_get_param(float& value, volume_leveller_state& state, uint32_t index) {
    if (index < LEVELLER_REFERENCE_DB) {
        // The live values come first and the pending ones after them, each in the order of the
        // parameters.
        value = index < LEVELLER_PENDING ? state.live[index] : state.pending[index - LEVELLER_PENDING];
        return CORE_OK;
    }
    const auto answer = [&value](auto reading) {
        value = static_cast<float>(reading);
        return CORE_OK;
    };
    switch (index) {
        case LEVELLER_REFERENCE_DB: return answer(state.config.referenceDb);
        case LEVELLER_MODE: return answer(state.config.mode);
        case LEVELLER_FORCE_LAYOUT: return answer(state.config.forceLayout);
        case LEVELLER_CENTRE_SPLIT: return answer(state.config.centreSplit);
        case LEVELLER_HAS_FREEZE_CALLBACK: return answer(state.config.freezeCallback != nullptr);
        case LEVELLER_HAS_LEVEL_CALLBACK: return answer(state.config.levelCallback != nullptr);
        case LEVELLER_BLOCK_FRAMES: return answer(state.blockFrames);
        case LEVELLER_CENTRE_PRESENT: return answer(state.layout->hasSlot(kFrontCentre));
        case LEVELLER_CENTRE_AVAILABLE: return answer(state.centreAvailable);
        // The base alone; with blocks shorter than a period, the actual delay is longer.
        case LEVELLER_DELAY_BASE: return answer(state.rate->delayFrames);
        case LEVELLER_STRENGTH_FACTOR: return answer(strengthFactor(state));
        // Reading empties the meter, so the next reading covers the time since this one. This is
        // why the state is not const.
        case LEVELLER_PEAK_METER: return answer(std::exchange(state.peakMeter, 0.0f));
        default: return CORE_BAD_INDEX;
    }
}

void volume_leveller_process(volume_leveller_state& state, const band_table& io) {
    // Must be known before startPeriod, which decides by it whether the centre is emphasised.
    state.centreAvailable = carries(state, io, kFrontCentre);
    if (state.periodFrames == 0)
        startPeriod(state);
    state.periodFrames += state.blockFrames;
    const bool periodEnds = state.periodFrames >= state.rate->analysisFrames;

    const bool metering = isOn(state, LEVELLER_METER_ENABLE);
    // The meter needs the measurement even when nothing is levelled.
    if (state.levellingActive || state.centreActive || metering)
        volume_leveller_measure(state, io);
    if (metering)
        updatePeakMeter(state);
    // New targets come before the scaling, so that the ramp to them begins in this very block, on
    // audio delayed by then.
    if (periodEnds) {
        volume_leveller_apply_gain(state);
        state.periodFrames = 0;
    }

    delayAudio(state, io);
    scaleAudio(state, io, periodEnds);
}

// Silences what is waiting to be played. Gains, trackers and the measuring filters carry on, so
// levelling continues as before.
void volume_leveller_clear_audio(volume_leveller_state& state) {
    state.delayStore = {};
    state.bandDelayStore = {};
    state.outputFilter = {};
}

}  // namespace qvapo
