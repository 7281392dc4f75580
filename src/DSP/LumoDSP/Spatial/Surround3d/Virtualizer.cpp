/*
 * Turns one block of upmixed channels into the output layout, through short filters for headphones
 * and for a front speaker pair, and by copying and adding otherwise. Parameters set from outside
 * wait until surround3d_virt_process() takes them over at the head of a block, rebuilding gains or
 * filters where a change calls for it. The block then goes one of two ways: folded down through a
 * gain matrix, or rendered. The render paths share three scratch buffers and add to the same
 * output pair, so the order of their steps matters. surround3d_virt_configure() has to come first,
 * as it sets the filter tables and the block size.
 */
#include "DSP/LumoDSP/Spatial/Surround3d/Virtualizer.h"

#include <utility>

#include "DSP/Primitives/Float4.h"

namespace qvapo {
namespace {

using namespace surround3d;
using State = surround3d_virt_state;
using Stereo = std::array<float*, 2>;

constexpr param_range kAngleRange{30.0f, 60.0f};
// The headphone front filters are tabulated at the two ends of the range and at this angle.
constexpr float kMiddleAngle = 45.0f;

// One range for each surround3d_virt_param, in the order of that enum.
constexpr std::array kRanges{kUnitRange,         kUnitRange,  kSurround3dWideLayoutRange,
                             kOutputLayoutRange, kAngleRange, kUnitRange,
                             kUnitRange,         kUnitRange};

uint32_t outLayoutId(const State& state) { return state.params.layoutId(SURROUND3D_VIRT_OUT_LAYOUT); }
uint32_t inLayoutId(const State& state) { return state.params.layoutId(SURROUND3D_VIRT_IN_LAYOUT); }
// With this input the side pair is read from kWideSL instead of kSL, and the back centre and the
// extra pair are rendered too.
bool hasWideInput(const State& state) { return inLayoutId(state) == DSP_LAYOUT_ELEVEN_CHANNELS; }

// Takes the right channel to be the position straight after its left one.
Stereo inputPair(const band_table& io, Position left) { return {io.input(left), io.input(left + 1)}; }
Stereo outputPair(const band_table& io) { return {io.out[kFL], io.out[kFR]}; }
Stereo scratchPair(State& state) { return {state.scratch[0].data(), state.scratch[1].data()}; }

// ---- Set-up

void surround3d_virt_init_gains(State& state) {
    // Each input that the output layout lacks goes to the nearest pair it has: the back pair if
    // there is one, else the front. For a stereo output, front left becomes FL + BL + SL, plus the
    // centre at -3 dB. An input that the output also has feeds its own row alone.
    const dsp_channel_layout& input = layoutOf(inLayoutId(state));
    const dsp_channel_layout& output = layoutOf(outLayoutId(state));
    auto& fold = state.fold;
    fold = {};
    fold[kLFE][kLFE] = 1.0f;
    for (size_t side = 0; side < 2; ++side) {
        const size_t front = kFL + side;
        const size_t rear = hasBackPair(output) ? kBL + side : front;
        // A centre channel that is lost goes to both sides at -3 dB, half its power each. If it is
        // kept, both passes of the loop write the same 1 into the same cell.
        const auto keepOrShare = [&](bool outputHasIt, Position centre, size_t sharer) {
            fold[outputHasIt ? centre : sharer][centre] = outputHasIt ? 1.0f : kMinus3Db;
        };
        fold[front][front] = 1.0f;
        fold[rear][kBL + side] = 1.0f;
        keepOrShare(hasCentre(output), kFC, front);
        if (hasSidePair(input))
            fold[hasSidePair(output) ? kSL + side : rear][kSL + side] = 1.0f;
        else if (hasBackCentre(input))
            keepOrShare(hasBackCentre(output), kBC, rear);
    }
}

void surround3d_virt_set_angle(State& state) {
    // Nothing is lost by leaving here: surround3d_virt_select_fir() comes back to this method when
    // the output changes to headphones.
    if (outLayoutId(state) != kHeadphones)
        return;
    constexpr float kDegreesPerTable = 15.0f;
    const float angle = state.params[SURROUND3D_VIRT_ANGLE_DEGREES];
    // Picks the table below the angle, and the weight of the one above it. 40 degrees gives table
    // 0 and 10/15 = 0.67; 60 degrees gives table 1 and a weight of 1, so table 2 is the last one
    // read.
    const size_t lower = angle >= kMiddleAngle ? 1 : 0;
    const float weight = (angle - (lower == 1 ? kMiddleAngle : kAngleRange.min)) / kDegreesPerTable;

    const auto& headphones = state.filters->headphones;
    for (const auto half : {&surround3d_pair_taps::sum, &surround3d_pair_taps::difference}) {
        // Writes into the taps that the front filters already point to, so a new angle takes hold
        // without clearing their history.
        mix((state.frontTaps.*half).data(),
            {{(headphones.front[lower].*half).data(), 1.0f - weight},
             {(headphones.front[lower + 1].*half).data(), weight}},
            state.filters->taps);
    }
    state.upperBandGain =
        (1.0f - weight) * headphones.upperBandGain[lower] + weight * headphones.upperBandGain[lower + 1];
}

/// Chooses the filters for the output, and forgets the signal in all of them.
void surround3d_virt_select_fir(State& state) {
    const surround3d_filters& filters = *state.filters;
    const auto select = [](State::fir& fir, const surround3d_fir_taps& taps) {
        fir.taps = &taps;
        fir.history.clear();
    };
    const auto selectPair = [&](State::fir_pair& pair, const surround3d_pair_taps& taps) {
        select(pair.sum, taps.sum);
        select(pair.difference, taps.difference);
    };

    const bool headphones = outLayoutId(state) == kHeadphones;
    // On headphones the front filters point into the state itself, so a state that is copied or
    // moved needs this selection again.
    selectPair(state.front, headphones ? state.frontTaps : filters.speakers.front);
    selectPair(state.surround, headphones ? filters.headphones.surround : filters.speakers.surround);
    selectPair(state.side, headphones ? filters.headphones.side : filters.speakers.side);

    // Fills frontTaps, which the front pair has just been pointed to.
    surround3d_virt_set_angle(state);
    select(state.centre, filters.headphones.centre);
    select(state.backCentre, filters.headphones.backCentre);
    for (State::extra_path& path : state.extraPaths) {
        path.delay.reset(path.delay.store.size());
        path.direct = path.delayed = {};
    }
    surround3d_room_reset(state.room);

    // The extra pair shares the front pair's taps but has a history of its own.
    selectPair(state.extra, filters.speakers.front);
    state.backCentreTone = {};
    state.backCentreDelay.reset(state.backCentreDelay.store.size());
}

void takeParameters(State& state) {
    auto& params = state.params;
    // The filters stand still while folding. Clearing them on the way in means that a later return
    // to rendering starts from silence and not from old sound.
    if (params.take(SURROUND3D_VIRT_FOLD) && params.isOn(SURROUND3D_VIRT_FOLD))
        surround3d_virt_select_fir(state);
    // The gains depend on both layouts. If both change in one block they are worked out twice, and
    // the second time both values are new.
    if (params.take(SURROUND3D_VIRT_IN_LAYOUT)) {
        surround3d_virt_init_gains(state);
        surround3d_room_set_param(state.room, SURROUND3D_ROOM_IN_LAYOUT, params[SURROUND3D_VIRT_IN_LAYOUT]);
    }
    if (params.take(SURROUND3D_VIRT_OUT_LAYOUT)) {
        surround3d_virt_init_gains(state);
        surround3d_virt_select_fir(state);
    }
    // Comes after the output layout, because the angle is ignored unless that is headphones by
    // now.
    if (params.take(SURROUND3D_VIRT_ANGLE_DEGREES))
        surround3d_virt_set_angle(state);
    params.takeAll();
    surround3d_room_update(state.room);
    surround3d_xfeed_update(state.crossfeed);
}

// ---- Filtering

enum class Write { Replace, Add };

void surround3d_virt_sum_diff(const Stereo& out, const Stereo& in, size_t n, Write write) {
    if (write == Write::Replace) {
        dsp_sum_difference(out[0], out[1], in[0], in[1], n);
        return;
    }
    // Done twice, sum and difference give back the pair at double size: (a + b) + (a - b) = 2a.
    // shuffle() allows for this in its direct gain.
    forEachSample(n, [=](auto at) {
        const auto a = at.load(in[0]);
        const auto b = at.load(in[1]);
        at.store(out[0], at.load(out[0]) + (a + b));
        at.store(out[1], at.load(out[1]) + (a - b));
    });
}

/// out = the filtered `gain` x in, plus `directGain` x in.
void surround3d_virt_fir(const State& state, float* out, const float* in, State::fir& fir, float gain,
                         float directGain) {
    const size_t n = state.blockFrames;
    float* const present = fir.history.present();
    // The gain is applied as the samples enter the history, so a new gain reaches the filtered
    // sound gradually, over the length of the filter. The copy also lets `out` be the same buffer
    // as `in`.
    dsp_buffer_scale(present, in, gain, n);

    // Several independent sums at a time hide the latency of the additions.
    constexpr size_t kVectors = 4;
    // Each pass writes 16 samples, which is why a block must be a multiple of 16: 480 frames take
    // 30 passes.
    for (size_t first = 0; first < n; first += 4 * kVectors) {
        std::array<Float4, kVectors> sums{};
        for (size_t k = 0; k < state.filters->taps; ++k) {
            for (size_t v = 0; v < kVectors; ++v)
                sums[v] += (*fir.taps)[k] * load4(present + first + 4 * v - k);
        }
        for (size_t v = 0; v < kVectors; ++v)
            store4(out + first + 4 * v, directGain * load4(in + first + 4 * v) + sums[v]);
    }
    // Only now may the block become the past; the loop above still reads it as the present.
    fir.history.advance(n);
}

void surround3d_virt_fir_pair(const State& state, const Stereo& signals, State::fir_pair& pair, float gain,
                              float directGain) {
    surround3d_virt_fir(state, signals[0], signals[0], pair.sum, gain, directGain);
    surround3d_virt_fir(state, signals[1], signals[1], pair.difference, gain, directGain);
}

/// Sends a pair of channels to the output pair, `amount` of it through the filters and the rest as it is.
void shuffle(State& state, const band_table& io, const Stereo& in, State::fir_pair& pair, float amount,
             Write write) {
    // `in` may be this very scratch pair, as it is for surround3d_virt_speaker_rear(); the first
    // step then works in place.
    const Stereo work = scratchPair(state);
    surround3d_virt_sum_diff(work, in, state.blockFrames, Write::Replace);
    // The direct share is halved because the second sum and difference doubles it. With an amount
    // of 0, a left sample of 1 becomes 0.5 and 0.5, and then 1 and 0 again.
    surround3d_virt_fir_pair(state, work, pair, amount, (1.0f - amount) / 2.0f);
    surround3d_virt_sum_diff(outputPair(io), work, state.blockFrames, write);
}

// ---- Rendering

void copyLfe(const State& state, const ChannelSet& out, const ChannelSet& in) {
    // Goes by the input layout alone; the output layout is not asked.
    if (hasLfe(layoutOf(inLayoutId(state))))
        dsp_buffer_copy(out[kLFE], in[kLFE], state.blockFrames);
}

void surround3d_virt_apply_gains(const State& state, const ChannelSet& out, const ChannelSet& in) {
    const dsp_channel_layout& output = layoutOf(outLayoutId(state));
    for (size_t position = 0; position < kChannelPositions; ++position) {
        // Outputs may overwrite their own inputs here, since an input whose position the output
        // has is read by no other row.
        if (output.hasSlot(position) && out[position]) {
            dsp_mix_weighted_sparse(out[position], in.data(), state.fold[position].data(), in.size(),
                                    state.blockFrames);
        }
    }
    copyLfe(state, out, in);
}

void surround3d_virt_route(const State& state, const band_table& io) {
    const size_t n = state.blockFrames;
    const dsp_channel_layout& output = layoutOf(outLayoutId(state));
    const bool isWide = hasWideInput(state);
    // The centre is passed on in its own channel and is not mixed into the front pair, even for a
    // stereo output.
    dsp_buffer_copy(io.out[kFC], io.in[kFC], n);
    for (size_t side = 0; side < 2; ++side) {
        // Too few slots for a back pair: what lies behind the listener is added to the front
        // speaker on its side, the back centre at -3 dB to both.
        if (output.slots <= kBR) {
            mix(io.out[kFL + side],
                {{io.in[kFL + side]},
                 {io.in[kBL + side]},
                 {isWide ? io.input(kWideSL + side) : nullptr},
                 {isWide ? io.in[kBC] : nullptr, kMinus3Db}},
                n);
            continue;
        }
        dsp_buffer_copy(io.out[kFL + side], io.in[kFL + side], n);
        dsp_buffer_copy(io.out[kBL + side], io.in[kBL + side], n);
        // Needed once only; the second pass copies the same samples again.
        if (hasBackCentre(output))
            dsp_buffer_copy(io.out[kBC], io.in[kBC], n);
        else if (hasSidePair(output))
            dsp_buffer_copy(io.out[kSL + side], io.input((isWide ? kWideSL : kSL) + side), n);
    }
}

void addExtraPairToEars(State& state, const band_table& io) {
    constexpr float kDirectGain = 0.7f;
    // 0.56, so the far ear hears the channel more quietly as well as later.
    constexpr float kDelayedGain = kDirectGain * 0.8f;
    const size_t n = state.blockFrames;
    const auto& headphones = state.filters->headphones;
    const auto [direct, delayed] = scratchPair(state);
    for (size_t side = 0; side < 2; ++side) {
        State::extra_path& path = state.extraPaths[side];
        const float* const in = io.input(kExtraL + side);
        path.delay.process(delayed, in, n);
        dsp_biquad_process(delayed, delayed, headphones.extraDelayed, path.delayed, n);
        dsp_biquad_process(direct, in, headphones.extraDirect, path.direct, n);
        dsp_multiply_add_scalar(io.out[kFL + side], io.out[kFL + side], direct, kDirectGain, n);
        // Crosses over: side 0 goes to the right ear, side 1 to the left. Both paths add, so the
        // output pair must already hold this block's sound.
        dsp_multiply_add_scalar(io.out[kFR - side], io.out[kFR - side], delayed, kDelayedGain, n);
    }
}

void surround3d_virt_render_headphones(State& state, const band_table& io) {
    const size_t n = state.blockFrames;
    const float amount = state.params[SURROUND3D_VIRT_SURROUND_AMOUNT];

    // The room has to hear the front pair before that is overwritten.
    const Stereo room{state.roomSignal[0].data(), state.roomSignal[1].data()};
    surround3d_room_process(state.room, io, room);
    shuffle(state, io, inputPair(io, kFL), state.front, state.params[SURROUND3D_VIRT_FRONT_AMOUNT],
            Write::Replace);
    // Moves from the last block's gain to the new one in equal steps, to avoid a click. From 0 to
    // 0.5 over 500 frames, each step is 0.001.
    const float roomGain = std::exchange(state.roomGain, amount);
    for (size_t ear = 0; ear < 2; ++ear) {
        dsp_scale_or_ramp(room[ear], room[ear], roomGain, (amount - roomGain) / static_cast<float>(n), n);
        dsp_multiply_add_scalar(io.out[ear], io.out[ear], room[ear], 1.0f, n);
    }

    shuffle(state, io, inputPair(io, kBL), state.surround, amount, Write::Add);
    // Filtered like the rest, but left in the centre channel and not added to the ears.
    surround3d_virt_fir(state, io.out[kFC], io.in[kFC], state.centre, amount, 1.0f - amount);
    if (!hasWideInput(state))
        return;

    shuffle(state, io, inputPair(io, kWideSL), state.side, amount, Write::Add);
    // Both ears hear a sound from straight behind alike, so one filter serves them both. The
    // scratch buffer is free again once shuffle() has returned.
    float* const behind = state.scratch[0].data();
    surround3d_virt_fir(state, behind, io.in[kBC], state.backCentre, amount, 1.0f - amount);
    for (float* ear : outputPair(io))
        dsp_multiply_add_scalar(ear, ear, behind, kMinus3Db, n);
    addExtraPairToEars(state, io);
}

/// The side pair together with the back centre. Two speakers cannot put a sound behind the listener, so it is
/// dulled, and an echo in anti-phase keeps it from forming an image in front.
Stereo surround3d_virt_speaker_rear(State& state, const band_table& io) {
    constexpr float kToneGain = 0.7f;
    constexpr float kEchoGain = 0.51f;
    const size_t n = state.blockFrames;
    const float amount = state.params[SURROUND3D_VIRT_SURROUND_AMOUNT];
    const Stereo pair = scratchPair(state);
    // Shares its buffer with the right result, so the left one has to be mixed first.
    float* const common = pair[1];
    float* const echo = state.scratch[2].data();

    dsp_buffer_scale(echo, io.in[kBC], kMinus3Db * amount, n);
    // Has to read the signal before the next line delays it in place.
    dsp_biquad_cascade2_process(common, echo, state.filters->speakers.backCentre, state.backCentreTone, n);
    state.backCentreDelay.process(echo, echo, n);
    // At an amount of 0 this leaves the plain back centre at -3 dB; at 1 only the dulled one
    // remains, at 0.7 of its level.
    mix(common, {{io.in[kBC], kMinus3Db * (1.0f - amount)}, {common, kToneGain}}, n);
    mix(pair[0], {{common}, {io.input(kWideSL)}, {echo, kEchoGain}}, n);
    // The echo has the opposite sign to the left one, so it cancels in the pair's sum and lives in
    // the difference alone.
    mix(pair[1], {{common}, {io.input(kWideSR)}, {echo, -kEchoGain}}, n);
    return pair;
}

void surround3d_virt_render_speakers(State& state, const band_table& io) {
    const float amount = state.params[SURROUND3D_VIRT_SURROUND_AMOUNT];
    // Must come first: it replaces the output pair, and the later calls add to it.
    shuffle(state, io, inputPair(io, kFL), state.front, state.params[SURROUND3D_VIRT_FRONT_AMOUNT],
            Write::Replace);
    shuffle(state, io, inputPair(io, kBL), state.surround, amount, Write::Add);
    if (hasWideInput(state)) {
        shuffle(state, io, surround3d_virt_speaker_rear(state, io), state.side, amount, Write::Add);
        // Always filtered in full, whatever the surround amount.
        shuffle(state, io, inputPair(io, kExtraL), state.extra, 1.0f, Write::Add);
    }
    dsp_buffer_copy(io.out[kFC], io.in[kFC], state.blockFrames);
}

void render(State& state, const band_table& io) {
    const bool headphones = outLayoutId(state) == kHeadphones;
    if (state.upperBands > 0) {
        const float amount = state.params[SURROUND3D_VIRT_FRONT_AMOUNT];
        // The upper bands get no filters, only a gain that follows the front amount. With an
        // amount of 0.5 and a table gain of 0.8 it is 0.4 + 0.5 = 0.9.
        const float gain = headphones ? amount * state.upperBandGain + (1.0f - amount) : 1.0f;
        dsp_route_channels_gain_delay(io, gain, 0.0f, nullptr, kFR + 1, state.blockFrames);
    }

    const bool on = state.params.isOn(SURROUND3D_VIRT_ON);
    if (on && headphones)
        surround3d_virt_render_headphones(state, io);
    else if (on && isFrontSpeakers(outLayoutId(state)))
        surround3d_virt_render_speakers(state, io);
    else
        surround3d_virt_route(state, io);
    copyLfe(state, io.out, io.in);
}

void foldDown(State& state, const band_table& io) {
    surround3d_virt_apply_gains(state, io.out, io.in);
    // Works on the folded pair, and in the lowest band only; the upper bands are just folded with
    // the same gains.
    if (state.crossfeed.params.isOn(SURROUND3D_XFEED_ON) && outLayoutId(state) == kHeadphones)
        surround3d_xfeed_process(state.crossfeed, outputPair(io));
    for (size_t band = 0; band < state.upperBands; ++band)
        surround3d_virt_apply_gains(state, io.outBand[band], io.inBand[band]);
}

// ---- The effect level

float headphoneAngle(float level) {
    if (level <= 0.2f)
        return kAngleRange.min;
    // Climbs from 30 degrees at 0.2 to 45 at 0.6; a level of 0.4 gives 37.5. The range above 45 is
    // reached only by setting the angle directly.
    return level < 0.6f ? kAngleRange.min + (level - 0.2f) * 37.499996f : kMiddleAngle;
}

// Rises evenly from 0.5 at a level of 0.2, through 0.75 at 0.4, to 1 at 0.6.
float speakerWidening(float level) {
    if (level <= 0.2f)
        return 0.5f;
    if (level <= 0.4f)
        return 0.5f + 0.25f * (level - 0.2f) * 5.0f;
    return level < 0.6f ? 0.75f + 0.25f * (level - 0.4f) * 4.9999995f : 1.0f;
}

}  // namespace

void surround3d_virt_configure(State& state, const core_config& format) {
    state.blockFrames = format.blockFrames;
    state.upperBands = std::min<size_t>(format.upperBands, kUpperBands);
    state.filters = &surround3d_filters_for(format.sampleRate);

    // Only these five are set; the others keep what was pending before.
    auto& target = state.params.pending;
    target[SURROUND3D_VIRT_FOLD] = 1.0f;
    target[SURROUND3D_VIRT_IN_LAYOUT] = static_cast<float>(format.inLayout);
    target[SURROUND3D_VIRT_OUT_LAYOUT] = static_cast<float>(format.outLayout);
    target[SURROUND3D_VIRT_ANGLE_DEGREES] = kAngleRange.min;
    target[SURROUND3D_VIRT_ROOM_START] = 1.0f;
    // The gains and filters below read the layouts from the taken values, not from the pending
    // ones.
    state.params.takeAll();
    state.roomGain = state.params[SURROUND3D_VIRT_ROOM_START];

    surround3d_room_init(state.room, format);
    surround3d_xfeed_init(state.crossfeed, format);
    surround3d_virt_init_gains(state);
    surround3d_virt_select_fir(state);
}

core_status surround3d_virt_set_param(State& state, uint32_t index, float value) {
    // Higher indices belong to the cross-feed, counted from 0 again.
    if (index >= SURROUND3D_VIRT_XFEED)
        return surround3d_xfeed_set_param(state.crossfeed, index - SURROUND3D_VIRT_XFEED, value);
    return state.params.set(index, value, kRanges);
}

void surround3d_virt_map_param(State& state, float& coupling, uint32_t outLayout, float level) {
    // The effect is fully in from a level of 0.2 upwards; beyond that only the angle or the
    // widening still grows.
    const float amount = std::min(5.0f * level, 1.0f);
    // At a level of 0.1 this is 0.5 x 0.5 = 0.25, at 0.4 it is 0.75. On other outputs it is 0,
    // which also turns off the front amount except on headphones.
    coupling = isFrontSpeakers(outLayout) ? speakerWidening(level) * amount : 0.0f;
    surround3d_virt_set_param(state, SURROUND3D_VIRT_ANGLE_DEGREES, headphoneAngle(level));
    surround3d_virt_set_param(state, SURROUND3D_VIRT_FRONT_AMOUNT,
                              outLayout == kHeadphones ? amount : coupling);
    surround3d_virt_set_param(state, SURROUND3D_VIRT_SURROUND_AMOUNT, amount);
    surround3d_virt_set_param(state, SURROUND3D_VIRT_ROOM_START, amount);
}

void surround3d_virt_process(State& state, const band_table& io) {
    // Taken once, ahead of all sound, so that a block is never rendered with two sets of values.
    takeParameters(state);
    if (state.params.isOn(SURROUND3D_VIRT_FOLD))
        foldDown(state, io);
    else
        render(state, io);
}

}  // namespace qvapo
