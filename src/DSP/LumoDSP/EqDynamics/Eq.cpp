/*
 * Runs the channels of a layout through one cascade of second-order sections and lets changed
 * settings reach the sound gradually. eq_set_param writes only to `pending`; eq_process takes
 * those values over into `live`, designs `target` from them and moves `current`, the sections the
 * audio runs through, towards it. The graphic type puts several solver steps between design and
 * glide. One glide runs at a time: the sections in ascending order, then the gain of the upper
 * bands. eq_init comes first, as centre limits, radians and glide lengths follow from its rate and
 * block length.
 */
#include "DSP/LumoDSP/EqDynamics/Eq.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

#include "DSP/Primitives/BiquadCascade.h"

namespace qvapo {
namespace {

constexpr param_range kPreampRangeDb{-12.0f, 12.0f};
constexpr param_range kGainRangeDb{-48.0f, 48.0f};
constexpr param_range kCentreRangeHz{20.0f, 24000.0f};
constexpr param_range kWidthRangeHz{1.0f, 12000.0f};
constexpr param_range kLayoutRange{0.0f, kLayoutCount - 1};

constexpr float kTwoPi = 6.2831855f;
constexpr double kGlideSeconds = 0.01;

uint32_t bandCount(const eq_state& state) { return state.configWord.bands; }
bool isEnabled(const eq_state& state) { return state.live[EQ_ENABLE] != 0.0f; }
const float* liveGains(const eq_state& state) { return &state.live[EQ_GAIN_DB]; }

/// Makes a pending value live; true if that changed it.
bool takeOver(eq_state& state, uint32_t index) {
    return std::exchange(state.live[index], state.pending[index]) != state.pending[index];
}

void fetchLayout(eq_state& state) {
    const auto id = static_cast<uint32_t>(state.live[EQ_LAYOUT]);
    const dsp_channel_layout* layout =
        dsp_get_channel_layout(state.configWord.channelOverride ? DSP_LAYOUT_RIGHT : id);
    state.layoutDescriptor = layout ? *layout : dsp_channel_layout{};
}

// ---- Design

void eq_design_bands(eq_state& state, uint32_t first, uint32_t end, const float* gainsDb) {
    const bool hasShelves = state.configWord.type != EQ_TYPE_PEAKS;
    for (uint32_t k = first; k < end; ++k) {
        // Exactly 0 dB gives the pass-through section itself, so a band that was flat and stays
        // flat compares equal in eq_glide_coefficients and costs no glide.
        if (gainsDb[k] == 0.0f)
            state.target[k] = eq_state::kPassThrough;
        else if (hasShelves && k == 0)
            state.target[k] = eq_design_low_shelf(state.geometry[k], gainsDb[k]);
        else if (hasShelves && k == bandCount(state) - 1)
            state.target[k] = eq_design_high_shelf(state.geometry[k], gainsDb[k]);
        else
            state.target[k] = eq_design_peak(state.geometry[k], gainsDb[k]);
    }
}

void eq_flatten_targets(eq_state& state) {
    std::fill_n(state.target.begin(), bandCount(state), eq_state::kPassThrough);
}

// Scales from band0Design and not from target[0], so that folding in again after a preamp change
// does not multiply the old preamp by the new one. While the equaliser is off, target[0] stays
// flat and the preamp glides away with band 0.
void foldInPreamp(eq_state& state) {
    if (isEnabled(state))
        eq_copy_scaled_section(state.target[0], state.band0Design, state.preampGain);
}

// Reads target[0] with the preamp in it, so foldInPreamp has to run before this.
void aimUpperGain(eq_state& state) {
    state.upperGainTarget = eq_gain_at_nyquist(std::span(state.target).first(bandCount(state)));
}

// ---- Gliding

/// Opens a cycle of glides, or goes on with it: starts the next section that is not at its target, and
/// after the last the gain of the upper bands.
void eq_glide_coefficients(eq_state& state) {
    uint32_t& band = state.glideBand;
    if (band == eq_state::kNoGlide) {
        band = 0;
        foldInPreamp(state);
    } else {
        ++band;
    }
    // If only band 3 of ten differs, bands 0 to 2 are passed over and 3 glides; the next call
    // starts at 4, runs up to 10 and so reaches the upper gain.
    while (band < bandCount(state) && state.target[band] == state.current[band])
        ++band;

    if (band < bandCount(state)) {
        state.glideLeft = state.glideBlocks;
        dsp_biquad_ramp_step(state.step, state.target[band], state.current[band], state.stepScale);
    } else if (band == bandCount(state) && state.upperBands != 0) {
        aimUpperGain(state);
        if (state.upperGainTarget != state.upperGain) {
            state.glideLeft = state.glideBlocks;
            state.upperGainStep = (state.upperGainTarget - state.upperGain) * state.stepScale;
        }
    }
    // Nothing was left to start, so the cycle is closed; the next call then opens a new one at
    // band 0 and folds the preamp in again.
    if (state.glideLeft == 0)
        band = eq_state::kNoGlide;
}

void abandonGlide(eq_state& state) {
    state.glideLeft = 0;
    state.glideBand = eq_state::kNoGlide;
}

/// Also removes what the steps of a glide have gathered in rounding.
void jumpToTargets(eq_state& state) {
    state.current = state.target;
    state.upperGain = state.upperGainTarget;
    abandonGlide(state);
}

// Runs after filter(), so that the channels of a block all ramp from the same coefficients. The
// upper gain is not advanced here, as scaleUpperBands has already done it.
void advanceGlide(eq_state& state) {
    if (state.glideLeft == 0)
        return;
    if (state.glideBand < bandCount(state))
        dsp_biquad_ramp_advance(state.current[state.glideBand], state.step, state.blockFrames);
    if (--state.glideLeft > 0)
        return;
    // This section has arrived. If the call starts no other, glideLeft stays 0 and the whole cycle
    // is over.
    eq_glide_coefficients(state);
    if (state.glideLeft == 0)
        jumpToTargets(state);
}

// Needs a fresh design in target[0]: it is saved here without the preamp, before the glide
// overwrites it with the scaled copy.
void glideToDesign(eq_state& state) {
    state.band0Design = state.target[0];
    eq_glide_coefficients(state);
}

// ---- The graphic solver

/// A band among its equals is wide, so that they merge without ripple; one that stands out is an octave.
void deriveWidths(eq_state& state) {
    constexpr float kFullContrastDb = 12.0f;
    constexpr float kWidthPerDb = 0.10775f;
    constexpr float kWidest = std::numbers::pi_v<float> / 2;

    const float* gains = liveGains(state);
    const auto stepBelow = [&](uint32_t k) { return std::abs(gains[k] - gains[k - 1]); };
    for (uint32_t k = 0; k < bandCount(state); ++k) {
        // An end band has one neighbour, whose step counts twice: band 0 reads the step between 0
        // and 1 for both sides, and the last band reuses `below`.
        const float below = stepBelow(std::max(k, 1u));
        const float above = k + 1 < bandCount(state) ? stepBelow(k + 1) : below;
        const float contrastDb = std::min((below + above) * 0.5f, kFullContrastDb);
        // Equal neighbours give 12 * 0.10775 + 0.707 = 2 times the centre, a mean step of 6 dB
        // gives about 1.35, and 12 dB or more gives 0.707.
        const float relativeWidth = (kFullContrastDb - contrastDb) * kWidthPerDb + kEqOctaveWidth;
        state.geometry[k].setWidth(std::min(relativeWidth * state.geometry[k].omega, kWidest));
    }
}

/// Moves the gain of each inner band by half of what the whole cascade misses at its centre.
void eq_compute_band_gains(eq_state& state) {
    // The end bands are left out: they keep the gains that were asked for, and the inner ones make
    // up for their overlap.
    const uint32_t innerEnd = bandCount(state) - 1;
    eq_band_values power;
    power.fill(1.0f);
    for (uint32_t section = 0; section < bandCount(state); ++section) {
        eq_band_values response;
        eq_magnitude_response(response.data(), state.target[section], 1, innerEnd, state.geometry.data());
        for (uint32_t k = 1; k < innerEnd; ++k)
            power[k] *= response[k];
    }
    for (uint32_t k = 1; k < innerEnd; ++k) {
        // If 6 dB are wanted and the cascade gives 8, 2 dB are too much and the band's own gain
        // drops by 1 dB.
        const float missingDb = liveGains(state)[k] - dsp_power_to_db(power[k]);
        state.solverGains[k] =
            std::clamp(state.solverGains[k] + missingDb * 0.5f, kGainRangeDb.min, kGainRangeDb.max);
    }
}

/// One step a block, so that no block bears the cost of the whole design.
void stepSolver(eq_state& state) {
    enum Step : uint32_t { kIdle, kWidths, kFirstDesign, kFinish = 9 };  // between: measure, redesign, thrice

    const uint32_t step = state.solverPhase;
    if (step == kIdle)
        return;
    // startDesign sets phase 1 just before this runs, so the widths are derived in the same block
    // and the glide starts in the ninth. Until then `current` is untouched and the old sound goes
    // on.
    state.solverPhase = step == kFinish ? kIdle : step + 1;
    if (step == kWidths) {
        deriveWidths(state);
        std::copy_n(liveGains(state), bandCount(state), state.solverGains.begin());
    } else if (step == kFirstDesign) {
        eq_design_bands(state, 0, bandCount(state), state.solverGains.data());
    } else if (step == kFinish) {
        glideToDesign(state);
    } else if (step % 2 == 1) {
        eq_compute_band_gains(state);
    } else {
        eq_design_bands(state, 1, bandCount(state) - 1, state.solverGains.data());
    }
}

// ---- Taking changes over

/// True if the equaliser has just been switched on.
bool takeOverSwitch(eq_state& state) {
    if (!takeOver(state, EQ_ENABLE))
        return false;
    // `current` stays where the broken-off glide left it, and the next glide starts from there, so
    // the switch makes no jump.
    abandonGlide(state);
    if (isEnabled(state)) {
        // With the glide abandoned too, this opens the gate in eq_update_filters, so that the
        // design starts in this very block.
        state.solverPhase = 0;
        return true;
    }
    eq_flatten_targets(state);
    eq_glide_coefficients(state);
    return false;
}

bool takeOverBands(eq_state& state) {
    bool changed = false;
    for (uint32_t k = 0; k < kEqBands; ++k) {
        // The |= does not short-circuit, so the remaining values are still taken over once a
        // change has been found.
        changed |= takeOver(state, EQ_GAIN_DB + k);
        if (takeOver(state, EQ_CENTRE_HZ + k)) {
            state.geometry[k].setCentre(state.live[EQ_CENTRE_HZ + k] * state.omegaPerHz);
            changed = true;
        }
        if (takeOver(state, EQ_WIDTH_HZ + k)) {
            state.geometry[k].setWidth(state.live[EQ_WIDTH_HZ + k] * state.omegaPerHz);
            changed = true;
        }
    }
    return changed;
}

void startDesign(eq_state& state) {
    const float* gains = liveGains(state);
    // A flat curve is all pass-through sections, which have no overlap to correct, so the graphic
    // type can skip the solver and glide at once.
    const bool isFlat = std::all_of(gains, gains + bandCount(state), [](float db) { return db == 0.0f; });
    if (state.configWord.type == EQ_TYPE_GRAPHIC && !isFlat) {
        state.solverPhase = 1;
        return;
    }
    eq_design_bands(state, 0, bandCount(state), gains);
    glideToDesign(state);
}

void eq_update_filters(eq_state& state) {
    const bool switchedOn = takeOverSwitch(state);
    if (takeOver(state, EQ_LAYOUT))
        fetchLayout(state);

    // The solver reads the live gains over several blocks, so they must not change until it and
    // the glide are done. Until then, and while the equaliser is off, changes gather in `pending`,
    // where the last one wins.
    if (isEnabled(state) && state.solverPhase == 0 && state.glideLeft == 0) {
        // After eq_init `live` equals `pending`, so no takeOver would report a change; this flag
        // forces the design and the preamp gain to be computed for the new format.
        const bool stale = std::exchange(state.designIsStale, false);
        const bool bandsChanged = takeOverBands(state);
        const bool preampChanged = takeOver(state, EQ_PREAMP_DB);
        if (preampChanged || stale)
            state.preampGain = dsp_db_to_linear(state.live[EQ_PREAMP_DB]);
        if (switchedOn || stale || bandsChanged)
            startDesign(state);
        else if (preampChanged)
            eq_glide_coefficients(state);
    }
    stepSolver(state);
}

// ---- Audio

bool isBypassed(const eq_state& state) { return !isEnabled(state) && state.glideLeft == 0; }

void scaleUpperBands(eq_state& state, const band_table& io) {
    const float gain = isBypassed(state) ? 1.0f : state.upperGain;
    const bool glides = state.glideLeft > 0 && state.glideBand == bandCount(state);
    const float step = glides ? state.upperGainStep : 0.0f;
    // `gain` was read before this, so the block ramps from the old value and the next one goes on
    // where it ends. A glide from 1 to 0.5 over two blocks takes 0.25 off in each.
    state.upperGain += static_cast<float>(state.blockFrames) * step;
    for (size_t p = 0; p < kChannelPositions; ++p) {
        if (state.layoutDescriptor.hasSlot(p))
            dsp_route_channel_gain_delay(io, p, gain, step, nullptr, state.blockFrames);
    }
}

void filter(eq_state& state, const band_table& io) {
    std::array<dsp_cascade_channel, kChannelPositions> store;
    size_t count = 0;
    for (size_t p = 0; p < kChannelPositions; ++p) {
        if (state.layoutDescriptor.hasSlot(p) && io.in[p] && io.out[p])
            store[count++] = {io.out[p], io.in[p], &state.history[p * bandCount(state)]};
    }
    const auto channels = std::span(store).first(count);
    const auto sections = std::span(state.current).first(bandCount(state));

    const size_t gliding = state.glideBand;
    // With no glide, or with only the upper gain gliding, all the sections have fixed coefficients
    // and run in one pass.
    if (state.glideLeft == 0 || gliding >= sections.size()) {
        dsp_biquad_cascade_process(channels, sections, state.blockFrames);
        return;
    }
    // The ramped section below reads channel.out, so this call has to bring the input there even
    // when band 0 glides and no sections come before it.
    dsp_biquad_cascade_process(channels, sections.first(gliding), state.blockFrames);
    for (dsp_cascade_channel& channel : channels) {
        dsp_biquad_process_ramped(channel.out, channel.out, sections[gliding], state.step,
                                  channel.states[gliding], state.blockFrames);
        // The later sections work in place on the output, with histories that start just past that
        // of the gliding one.
        channel = {channel.out, channel.out, channel.states + gliding + 1};
    }
    dsp_biquad_cascade_process(channels, sections.subspan(gliding + 1), state.blockFrames);
}

// Works down from the top band: 48 kHz gives 16000, 8000 and so on, and ten bands end at 31.25 Hz.
// The limits of eq_set_param do not apply here: at a rate of 16 kHz the top is 8000 Hz and the
// tenth band lies at 15.625 Hz.
void layOutOctaves(eq_state& state) {
    float centreHz = std::min(state.nyquist, kEqOctaveCentresHz.back());
    for (uint32_t k = bandCount(state); k-- > 0; centreHz *= 0.5f) {
        const float widthHz = kEqOctaveWidth * centreHz;
        state.pending[EQ_CENTRE_HZ + k] = centreHz;
        state.pending[EQ_WIDTH_HZ + k] = widthHz;
        state.geometry[k].setCentre(centreHz * state.omegaPerHz);
        state.geometry[k].setWidth(widthHz * state.omegaPerHz);
    }
}

}  // namespace

void eq_init(eq_state& state, const core_config& config, const eq_config_word& configWord) {
    state.configWord = configWord;
    state.upperBands = config.upperBands;
    state.blockFrames = config.blockFrames;
    state.omegaPerHz = kTwoPi / static_cast<float>(config.sampleRate);
    state.nyquist = std::floor(0.5f * static_cast<float>(config.sampleRate));
    // Rounded up to whole blocks, as a glide ends only at a block's end: 480 frames in blocks of
    // 256 make 2 blocks, and stepScale becomes 1 / 512.
    const double glideBlocks = std::ceil(config.sampleRate * kGlideSeconds / config.blockFrames);
    state.glideBlocks = std::max(static_cast<uint32_t>(glideBlocks), 1u);
    state.stepScale = 1.0f / static_cast<float>(state.blockFrames * state.glideBlocks);

    layOutOctaves(state);
    state.pending[EQ_LAYOUT] = static_cast<float>(config.outLayout);
    state.live = state.pending;
    fetchLayout(state);

    state.designIsStale = true;
    state.solverPhase = 0;
    state.preampGain = 1.0f;
    eq_flatten_targets(state);
    foldInPreamp(state);
    if (state.upperBands != 0)
        aimUpperGain(state);
    jumpToTargets(state);
}

// The comparisons rely on the order of eq_param: with ten bands to a group, the centre of band 3
// is index 2 + 10 + 3 = 15. `pending` is touched only in a branch that has bounded the index.
core_status eq_set_param(eq_state& state, uint32_t index, float value) {
    const auto storeIn = [&](param_range range) { return store_param(state.pending[index], value, range); };
    if (index == EQ_ENABLE)
        return storeIn(kUnitRange);
    if (index == EQ_PREAMP_DB)
        return storeIn(kPreampRangeDb);
    if (index < EQ_CENTRE_HZ)
        return storeIn(kGainRangeDb);
    if (index < EQ_WIDTH_HZ)
        return storeIn({kCentreRangeHz.min, std::min(state.nyquist, kCentreRangeHz.max)});
    // The graphic type refuses widths because deriveWidths sets them from the gains.
    if (index < EQ_LAYOUT)
        return state.configWord.type == EQ_TYPE_GRAPHIC ? CORE_BAD_INDEX : storeIn(kWidthRangeHz);
    return index == EQ_LAYOUT ? storeIn(kLayoutRange) : CORE_BAD_INDEX;
}

void eq_process(eq_state& state, const band_table& io) {
    eq_update_filters(state);
    // Has to come before advanceGlide, which may end this glide or start the next and so change
    // what the block's ramp is read from.
    if (state.upperBands != 0)
        scaleUpperBands(state, io);
    if (isBypassed(state)) {
        dsp_copy_masked_channels(io.out.data(), io.in.data(), state.layoutDescriptor.slotMask,
                                 kChannelPositions, state.blockFrames);
        return;
    }
    filter(state, io);
    advanceGlide(state);
}

void eq_clear_history(eq_state& state) { state.history = {}; }

void eq_flush_denormals(eq_state& state) {
    // min() is the smallest normal float. A NaN fails the comparison and is kept.
    const auto flushed = [](float x) { return std::abs(x) < std::numeric_limits<float>::min() ? 0.0f : x; };
    for (dsp_biquad_state& s : state.history)
        s = {flushed(s.x2), flushed(s.x1), flushed(s.y2), flushed(s.y1)};
}

}  // namespace qvapo
