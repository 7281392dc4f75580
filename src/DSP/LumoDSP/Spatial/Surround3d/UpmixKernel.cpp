/*
 * Separates a front and a surround pair into steered and ambient parts in the frequency domain and
 * builds the output channels from them. Each call collects a block of input, runs a share of the
 * phases and plays a block of the finished hop. The work on one period is thus spread over several
 * calls, and its results go to the hop that is not playing until the last phase swaps the two. The
 * synthesis spectrum, the bin gains and the latest steering are shared scratch memory, so one
 * output must be finished before the next begins.
 */
#include "DSP/LumoDSP/Spatial/Surround3d/UpmixKernel.h"

#include <cassert>
#include <cmath>

namespace qvapo {
namespace {

using namespace surround3d;
using State = surround3d_kernel_state;
using Pair = State::input_pair;

// The sides also index the first two steering rows, which hold what stays in the left and the
// right speaker.
constexpr size_t kLeft = 0;
constexpr size_t kRight = 1;

constexpr std::array kRanges{kUnitRange, kUnitRange, kUnitRange, kOutputLayoutRange};

// Shapes the centre in the front pair's steering; the rear pair is steered without it.
constexpr surround3d_slope kBassSlope{70.0f, -6.0f, 240.0f, 0.0f};
// Enters the gains of the remainder and of the ambience, for both pairs.
constexpr surround3d_slope kTrebleSlope{6500.0f, 0.0f, 10000.0f, -5.0f};

/// From 12 to 34.5 degrees off one speaker, where the other is at 90.
constexpr surround3d_window kFrontWindow{0.97814763f, 0.82412618f};
constexpr surround3d_window kOpenWindow{2.0f, 1.0f};

/// An output that is steered to gets this share of its amount of the ambience too.
constexpr float ambienceLeak(float amount) { return amount / 10.0f; }

// ---- Set-up and levels

void surround3d_kernel_set_output(State& state, uint32_t layoutId) {
    const dsp_channel_layout& layout = layoutOf(layoutId);
    // Starting values for every layout, one per level point, which the branches below adjust. The
    // level curves read these tables, so this must run before them.
    state.frontShareTable = {0.0f, 0.4f, 0.7f, 0.5f, 0.0f};
    state.frontBoostDbTable = {0.0f, 1.0f, 5.0f, 0.0f, 0.0f};
    if (layout.fullRangeChannels <= 5) {
        state.front.layout = SURROUND3D_FRONT_TO_FIVE;
        // The surround pair then stays whole in its own speakers and gives no ambience away.
        state.rear.layout = SURROUND3D_REAR_UNSTEERED;
        state.rearShare = 0.0f;
        if (isFrontSpeakers(layoutId)) {
            state.frontShareTable = {0.0f, 1.0f, 1.0f, 1.0f, 1.0f};
            state.frontBoostDbTable = {0.0f, 0.0f, 4.0f, 0.0f, 0.0f};
        }
    } else if (hasBackCentre(layout)) {
        state.front.layout = SURROUND3D_FRONT_TO_SIX;
        state.rear.layout = SURROUND3D_REAR_TO_THREE;
        state.rearShare = 0.2f;
    } else {
        state.front.layout = SURROUND3D_FRONT_TO_SEVEN;
        state.rear.layout = SURROUND3D_REAR_TO_FOUR;
        state.rearShare = 0.4f;
        state.frontShareTable[3] = 0.6f;
    }
}

void surround3d_kernel_level_curves(State& state) {
    const LevelPoint level(state.params.isOn(SURROUND3D_KERNEL_ON), state.params[SURROUND3D_KERNEL_LEVEL]);
    // At the fourth level point nothing is steered to the surrounds and the signal is fully
    // unseparated, so it is shared out as a whole and not by its ambience.
    state.levels = {.surroundAmount = level.of({0.0f, 1.0f, 1.0f, 0.0f, 1.0f}),
                    .unseparated = level.of({0.02f, 0.02f, 0.02f, 1.0f, 0.0f}),
                    .frontShare = level.of(state.frontShareTable),
                    .frontBoost = dsp_db_to_linear(level.of(state.frontBoostDbTable)),
                    .rearBoost = dsp_db_to_linear(level.of({0.0f, 0.0f, 4.0f, 0.0f, 0.0f}))};
}

// Divides a pair between its own speakers and the ambience outputs. Fully separated, a share of
// 0.4 without boost cuts 0.225 of the ambience and sends 0.632 of it. Fully unseparated, the whole
// signal stays at 0.775 and is sent at 0.632, which again adds up to a power of one.
surround3d_ambience_split splitAmbience(float unseparated, float share, float boost) {
    const auto rootOfRest = [](float power) { return std::sqrt(std::max(1.0f - power, 0.0f)); };
    const float whole = std::sqrt(unseparated);
    // Turns negative when the boost outweighs the loss, and the speaker's own ambience is then
    // raised.
    const float removed = 1.0f - rootOfRest(share) * boost;
    return {.direct = rootOfRest(unseparated * share),
            .kept = 1.0f - removed * whole,
            .keptCut = removed * (1.0f - whole),
            .sent = (1.0f - whole) * std::sqrt(share) * boost,
            .sentSignal = whole * std::sqrt(share) * boost};
}

void surround3d_kernel_derive_gains(State& state) {
    const surround3d_kernel_levels& levels = state.levels;
    // The rear gives ambience away only when the switch is fully on, not while it is in between.
    const float rearShare = state.params[SURROUND3D_KERNEL_ON] >= 1.0f ? state.rearShare : 0.0f;
    state.front.split = splitAmbience(levels.unseparated, levels.frontShare, levels.frontBoost);
    state.rear.split = splitAmbience(levels.unseparated, rearShare, levels.rearBoost);
}

void surround3d_kernel_update(State& state) {
    // Taken outside the condition, so that a changed level cannot make the short-circuit skip it.
    const bool switched = state.params.take(SURROUND3D_KERNEL_ON);
    if (state.params.take(SURROUND3D_KERNEL_LEVEL) || switched) {
        surround3d_kernel_level_curves(state);
        surround3d_kernel_derive_gains(state);
    }
    // Nothing is derived from this value; the steering and the decoding read it directly. The
    // output layout is not taken here, as the steering layouts are fixed at set-up.
    state.params.take(SURROUND3D_KERNEL_CENTRE_AMOUNT);
}

stft_config framing(const State& state, Block& memory) {
    memory.fill(0.0f);
    // A frame spans two periods and a new one starts each period, so neighbours overlap by half.
    return {.frameSize = 2 * state.period, .window = &kCosineWindow1024, .buffer = memory.data()};
}

void resetPair(const State& state, Pair& pair) {
    for (State::input_channel& channel : pair.channel)
        stft_init(channel.stft, nullptr, framing(state, channel.history));
    pair.analysis = {};
    pair.steering = {};
    // Everything starts out in its own speaker. An unsteered rear pair keeps these rows for good,
    // because its steering never runs.
    pair.steering[SURROUND3D_ROW_LEFT].fill(1.0f);
    pair.steering[SURROUND3D_ROW_RIGHT].fill(1.0f);
}

// ---- Analysis

bool steersRear(const State& state) { return state.rear.layout != SURROUND3D_REAR_UNSTEERED; }
// The short mode makes just the fronts, the surrounds and the centre.
bool hasAllOutputs(const State& state) { return state.mode == SURROUND3D_MODE_LONG; }

void transformInputs(State& state) {
    // The rear pair is transformed even when it is not steered, since its remainder still feeds
    // the surrounds.
    for (Pair* pair : {&state.front, &state.rear}) {
        for (State::input_channel& channel : pair->channel) {
            stft_process(channel.stft, channel.samples.data(), channel.spectrum.re.data(),
                         channel.spectrum.im.data());
        }
    }
}

// The steps build on one another inside the same analysis: the sums of both sides first, then the
// statistics, the ambience and the direct magnitude.
void analyse(const State& state, Pair& pair) {
    for (const size_t side : {kLeft, kRight})
        surround3d_kernel_band_sum(pair.analysis.sums[side], pair.channel[side].spectrum, state.bands);
    surround3d_kernel_band_stats(pair.analysis, state.bands.count);
    surround3d_kernel_ambience(pair.analysis, state.bands.count, state.ambienceRise, state.ambienceFall);
    surround3d_kernel_direct_magnitude(pair.analysis, state.bands.count);
}

void analyseFront(State& state) {
    // Taking parameters at this one point gives all the steering and synthesis of a period the
    // same values.
    surround3d_kernel_update(state);
    analyse(state, state.front);
}

void steer(State& state, Pair& pair, const surround3d_steering& steering) {
    surround3d_kernel_steer(state.latestSteering, pair.analysis, state.bands.count, steering);
    // Smooths into the pair's own rows at once, because the next pair overwrites the latest
    // steering.
    surround3d_kernel_smooth_rows(pair.steering, state.latestSteering, state.bands.count, pair.layout);
}

void steerPairs(State& state) {
    steer(state, state.front,
          {.layout = state.front.layout,
           .centreAmount = state.params[SURROUND3D_KERNEL_CENTRE_AMOUNT],
           .surroundAmount = state.levels.surroundAmount,
           .centreCurve = &state.bassCurve,
           .window = kFrontWindow});
    // The remaining phases then use the rear rows and the empty analysis that the reset left
    // behind.
    if (!steersRear(state))
        return;
    analyse(state, state.rear);
    steer(state, state.rear,
          {.layout = state.rear.layout, .centreAmount = state.levels.surroundAmount, .window = kOpenWindow});
}

// ---- Synthesis

using Apply = decltype(&surround3d_kernel_spec_set);

/// Sets or adds to the synthesis spectrum: one input channel, with a gain for each band.
void contribute(State& state, Apply apply, const Pair& pair, size_t side, const surround3d_band_row& gains) {
    surround3d_kernel_bands_to_bins(state.binGains, gains, state.bands);
    apply(state.synthesis, pair.channel[side].spectrum, state.binGains, state.period);
}

// Writes to the hop that is not playing. The spectrum is free for the next output afterwards.
void emit(State& state, size_t output) {
    State::output_channel& channel = state.outputs[output];
    istft_process(channel.istft, state.synthesis.re.data(), state.synthesis.im.data(),
                  channel.hops[1 - state.playingHop].data());
}

/// What stays in one of a pair's own speakers.
void contributeRemainder(State& state, Apply apply, const Pair& pair, size_t side) {
    contribute(
        state, apply, pair, side,
        surround3d_kernel_gain_mix(pair.steering[side], pair.analysis.ambience[side], state.trebleCurve,
                                   pair.split.direct, pair.split.kept, pair.split.keptCut));
}

/// Starts the spectrum with what the front pair steers to a row, as a matrix of these two weights decodes it.
/// Whatever goes behind the listener is conjugated, which decorrelates it from the front.
void decodeFront(State& state, surround3d_row row, std::array<float, 2> weights) {
    // The centre is the only row decoded without conjugation.
    const bool isCentre = row == SURROUND3D_ROW_CENTRE;
    // The left side overwrites what the previous output left in the spectrum, and the right side
    // adds to it.
    const std::array<Apply, 2> apply{isCentre ? surround3d_kernel_spec_set : surround3d_kernel_spec_set_conj,
                                     isCentre ? surround3d_kernel_spec_add : surround3d_kernel_spec_add_conj};
    // With a full amount, ambience passes at a tenth of the gain of the steered sound.
    const float leak =
        ambienceLeak(isCentre ? state.params[SURROUND3D_KERNEL_CENTRE_AMOUNT] : state.levels.surroundAmount);
    const Pair& front = state.front;
    for (const size_t side : {kLeft, kRight}) {
        const float gain = weights[side] * front.split.direct;
        contribute(state, apply[side], front, side,
                   surround3d_kernel_gain_blend(front.steering[row], front.analysis.ambience[side], gain,
                                                gain * leak));
    }
}

// Overwrites the spectrum, so the output before it must have been emitted. The second gain sends
// signal regardless of the ambience estimate, which is what counts at an unseparated level.
void synthesiseAmbience(State& state, const Pair& pair, size_t side, size_t leftOutput) {
    contribute(state, surround3d_kernel_spec_set, pair, side,
               surround3d_kernel_gain_affine(pair.analysis.ambience[side], state.trebleCurve, pair.split.sent,
                                             pair.split.sentSignal));
    emit(state, leftOutput + side);
}

void synthesiseSurround(State& state, size_t side, surround3d_row row, std::array<float, 2> weights) {
    decodeFront(state, row, weights);
    // The decoded front has started the spectrum, so the surround's own remainder must be added to
    // it.
    contributeRemainder(state, surround3d_kernel_spec_add, state.rear, side);
    emit(state, SURROUND3D_SURROUND_LEFT + side);
    // An unsteered rear has no analysis to take ambience from.
    if (steersRear(state) && hasAllOutputs(state))
        synthesiseAmbience(state, state.rear, side, SURROUND3D_REAR_AMBIENCE_LEFT);
}

/// A speaker between the two surrounds, which both pairs steer to.
struct BackSpeaker {
    surround3d_kernel_output output;
    surround3d_row frontRow;
    // Weights for the left and the right channel. The front's have opposite signs, so sound in
    // opposite phase adds up behind the listener and equal sound cancels; the rear's are both
    // positive.
    std::array<float, 2> frontWeights;
    surround3d_row rearRow;
    std::array<float, 2> rearWeights;
};

// Uses the left output and the left rows, as there is just one back speaker; the right ones stay
// unused.
constexpr BackSpeaker kBackCentre{SURROUND3D_BACK_LEFT,
                                  SURROUND3D_ROW_BACK_LEFT,
                                  {kHalfPower, -kHalfPower},
                                  SURROUND3D_ROW_INNER_LEFT,
                                  {kHalfPower, kHalfPower}};
constexpr BackSpeaker kBackLeft{SURROUND3D_BACK_LEFT,
                                SURROUND3D_ROW_BACK_LEFT,
                                {kSurround3dBackNear, -kSurround3dBackFar},
                                SURROUND3D_ROW_INNER_LEFT,
                                {kPanNear, kPanFar}};
// The minus sign stays with the right channel and only near and far swap. A source of 1 on the
// left and -1 on the right thus gives near plus far in both back speakers, with the same polarity.
constexpr BackSpeaker kBackRight{SURROUND3D_BACK_RIGHT,
                                 SURROUND3D_ROW_BACK_RIGHT,
                                 {kSurround3dBackFar, -kSurround3dBackNear},
                                 SURROUND3D_ROW_INNER_RIGHT,
                                 {kPanFar, kPanNear}};

void synthesiseBack(State& state, const BackSpeaker& speaker) {
    if (!hasAllOutputs(state))
        return;
    // Has to come first, as it starts the spectrum that the rear pair then adds to.
    decodeFront(state, speaker.frontRow, speaker.frontWeights);
    const Pair& rear = state.rear;
    for (const size_t side : {kLeft, kRight}) {
        contribute(state, surround3d_kernel_spec_add, rear, side,
                   surround3d_kernel_gain_blend(rear.steering[speaker.rearRow], rear.analysis.ambience[side],
                                                speaker.rearWeights[side] * rear.split.direct,
                                                ambienceLeak(state.levels.surroundAmount)));
    }
    emit(state, speaker.output);
}

void synthesiseLeftSurround(State& state) {
    synthesiseSurround(state, kLeft, SURROUND3D_ROW_SURROUND_LEFT,
                       {kSurround3dSurroundNear, -kSurround3dSurroundFar});
}

void synthesiseRightSurround(State& state) {
    synthesiseSurround(state, kRight, SURROUND3D_ROW_SURROUND_RIGHT,
                       {kSurround3dSurroundFar, -kSurround3dSurroundNear});
}

void synthesiseFrontAmbience(State& state) {
    if (!hasAllOutputs(state))
        return;
    for (const size_t side : {kLeft, kRight})
        synthesiseAmbience(state, state.front, side, SURROUND3D_AMBIENCE_LEFT);
}

void synthesiseCentres(State& state) {
    decodeFront(state, SURROUND3D_ROW_CENTRE, {kHalfPower, kHalfPower});
    emit(state, SURROUND3D_CENTRE);
    // The back right speaker, where there is one, waits for the last phase.
    if (steersRear(state))
        synthesiseBack(state, state.rear.layout == SURROUND3D_REAR_TO_THREE ? kBackCentre : kBackLeft);
}

void synthesiseFrontsAndRelease(State& state) {
    for (const size_t side : {kLeft, kRight}) {
        contributeRemainder(state, surround3d_kernel_spec_set, state.front, side);
        emit(state, SURROUND3D_FRONT_LEFT + side);
    }
    if (state.rear.layout == SURROUND3D_REAR_TO_FOUR)
        synthesiseBack(state, kBackRight);

    // The swap must come after the last output is emitted. Any earlier and the remaining outputs
    // would overwrite the hop that is playing.
    state.playingHop = 1 - state.playingHop;
    state.readPosition = 0;
}

// The order matters: spectra come before analysis, analysis before steering, and steering before
// any output. The release comes last.
constexpr std::array<void (*)(State&), State::kPhases> kPhaseWork{transformInputs,
                                                                  analyseFront,
                                                                  steerPairs,
                                                                  synthesiseLeftSurround,
                                                                  synthesiseRightSurround,
                                                                  synthesiseFrontAmbience,
                                                                  synthesiseCentres,
                                                                  synthesiseFrontsAndRelease};

// ---- One block

void gatherInputs(State& state, const surround3d_kernel_io& io) {
    // The inputs arrive as front left, front right, surround left and surround right.
    size_t input = 0;
    for (Pair* pair : {&state.front, &state.rear}) {
        for (State::input_channel& channel : pair->channel)
            dsp_buffer_copy(&channel.samples[state.writePosition], io.in[input++], state.blockFrames);
    }
    state.writePosition = (state.writePosition + state.blockFrames) % state.period;
    // A full period restarts the phases. The transform runs in this same call, before the next
    // block overwrites the start of the samples.
    if (state.writePosition == 0)
        state.phase = 0;
}

void playOutputs(State& state, const surround3d_kernel_io& io) {
    // The short mode leaves the later output buffers untouched.
    const size_t count = hasAllOutputs(state) ? SURROUND3D_OUTPUT_COUNT : SURROUND3D_AMBIENCE_LEFT;
    for (size_t output = 0; output < count; ++output) {
        dsp_buffer_copy(io.out[output], &state.outputs[output].hops[state.playingHop][state.readPosition],
                        state.blockFrames);
    }
    state.readPosition = (state.readPosition + state.blockFrames) % state.period;
}

}  // namespace

// Sets up everything the phases read. The switch and the level come from pending values that the
// caller has set, and the tables, curves and gains are derived in that order.
void surround3d_upmix_kernel_init(State& state, const core_config& format, surround3d_mode mode) {
    state.mode = mode;
    state.blockFrames = format.blockFrames;
    state.period = surround3d_period(mode);
    // Blocks must divide the period evenly, or the positions would not wrap to zero and the phases
    // would never restart.
    assert(state.blockFrames >= 64 && state.period % state.blockFrames == 0);

    // A full centre holds until the caller asks for another amount.
    state.params.pending[SURROUND3D_KERNEL_CENTRE_AMOUNT] = 1.0f;
    state.params.pending[SURROUND3D_KERNEL_OUT_LAYOUT] = static_cast<float>(format.outLayout);
    state.params.takeAll();
    surround3d_kernel_set_output(state, format.outLayout);
    surround3d_kernel_level_curves(state);
    surround3d_kernel_derive_gains(state);

    // Both curves are laid out over these bands, so the bands come first.
    surround3d_kernel_band_layout(state.bands, state.period, format.sampleRate);
    surround3d_kernel_band_curve(state.bassCurve, state.bands, kBassSlope);
    surround3d_kernel_band_curve(state.trebleCurve, state.bands, kTrebleSlope);
    // A higher sample rate brings both factors closer to one: at 48 kHz they are about 0.87 here
    // and 0.46 for the fall.
    state.ambienceRise = std::exp(-6821.0049f / static_cast<float>(format.sampleRate));
    state.ambienceFall = std::exp(-36802.787f / static_cast<float>(format.sampleRate));

    resetPair(state, state.front);
    resetPair(state, state.rear);
    for (State::output_channel& channel : state.outputs) {
        // Both hops are cleared, so it does not matter which one plays first.
        channel.hops = {};
        istft_init(channel.istft, nullptr, framing(state, channel.overlap));
    }
    // Marks the work as done, so no phase runs until the first period is full. Silence plays until
    // the first release.
    state.phase = State::kPhases;
    state.writePosition = state.readPosition = 0;
}

core_status surround3d_kernel_set_param(State& state, uint32_t index, float value) {
    return state.params.set(index, value, kRanges);
}

void surround3d_upmix_kernel(State& state, const surround3d_kernel_io& io) {
    gatherInputs(state, io);
    // A block of a quarter period runs a quarter of the eight phases, which is two. With a period
    // of 512, a block of 64 runs one; a smaller one would round down to none.
    const size_t phasesPerBlock = State::kPhases * state.blockFrames / state.period;
    for (size_t done = 0; done < phasesPerBlock && state.phase < State::kPhases; ++done)
        kPhaseWork[state.phase++](state);
    // Comes after the phases, so that a hop released in this call starts playing at once.
    playOutputs(state, io);
}

}  // namespace qvapo
