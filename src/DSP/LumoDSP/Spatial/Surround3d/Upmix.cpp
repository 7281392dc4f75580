/*
 * Spreads a block of input over the virtualizer's channels by sending the front and surround pairs
 * through the spectral kernel and delaying the other channels by the same latency. New settings
 * wait as pending values until a block begins, and then become gains, routes and kernel
 * parameters. The main band is premixed into shared signal blocks, which the kernel works on in
 * place, and then postmixed to the outputs. In the long mode a routing matrix fills the positions
 * from back left on; the short mode writes the surrounds directly or passes wider inputs through.
 * Configuration must come before the first block.
 */
#include "DSP/LumoDSP/Spatial/Surround3d/Upmix.h"

#include <cmath>
#include <numbers>

namespace qvapo {
namespace {

using namespace surround3d;
using State = surround3d_upmix_state;

// One range per settable parameter, in the order of the enum, so a new parameter needs its range
// at the matching place.
constexpr std::array kRanges{kUnitRange, kUnitRange,        kUnitRange,
                             kUnitRange, kInputLayoutRange, kOutputLayoutRange};

// ---- Set-up

dsp_biquad_coefs peakingSection(double gainDb, double centreHz, double widthHz, double sampleRate) {
    const double radiansPerHz = 2 * std::numbers::pi / sampleRate;
    const double peak = std::pow(10.0, gainDb / 20);
    const double peakPower = peak * peak;
    // The power at the band edges lies halfway between unity and the peak while the peak power is
    // below 2, and at half the peak above that. A gain of 2.5 dB has a peak power of 1.778, so its
    // edges lie at 1.389. At exactly 0 dB both differences below would be zero and their quotient
    // undefined.
    const double edgePower = peakPower < 2 ? (peakPower + 1) / 2 : std::max(peakPower / 2, 1.0);
    const double k = std::tan(widthHz * radiansPerHz) * std::sqrt((edgePower - 1) / (peakPower - edgePower));
    const double norm = 1 / (1 + k);
    // Numerator and denominator share this term, which keeps the gain at one at DC and at the
    // Nyquist frequency, and at the peak value in the centre.
    const auto resonance = static_cast<float>(2 * norm * std::cos(centreHz * radiansPerHz));
    return {.negA1 = resonance,
            .negA2 = static_cast<float>(-(1 - k) * norm),
            .b0 = static_cast<float>((1 + k * peak) * norm),
            .b1 = -resonance,
            .b2 = static_cast<float>((1 - k * peak) * norm)};
}

/// A broad lift that gives the extracted centre its presence.
void surround3d_upmix_design_eq(State& state, uint32_t sampleRate) {
    // The second section is practically neutral: its 0.0001 dB leaves the signal as it is, yet
    // avoids the undefined case of a 0 dB peak.
    state.presence = {peakingSection(2.5, 8000, 7200, sampleRate),
                      peakingSection(0.0001, 2000, 2000, sampleRate)};
    state.presenceState = {};
}

/// In the long mode the first surround pair is at the back positions, and the second at the side positions.
void surround3d_upmix_init_matrix(State& state, uint32_t outLayoutId) {
    constexpr float kHalf = 0.49999997f;
    state.routes = {};
    // Assigns a gain and does not add to it. The cases with a back centre send the same signal
    // there on both passes of the loop, and it still counts once.
    const auto send = [&](size_t signal, size_t position, float gain = 1.0f) {
        // The premix fills these blocks only if the input has the channels. Otherwise they can
        // hold remains of an earlier layout, so their gain must be zero.
        const bool isAbsent = signal == State::kCentreToBack  ? !hasCentre(*state.input)
                              : signal > State::kCentreToBack ? !hasSidePair(*state.input)
                                                              : false;
        state.routes[position - kBL][signal] = isAbsent ? 0.0f : gain;
    };

    for (size_t side = 0; side < 2; ++side) {
        const size_t first = kBL + side;
        const size_t second = kWideSL + side;
        const size_t rearAmbience = SURROUND3D_REAR_AMBIENCE_LEFT + side;
        const size_t inputBack = State::kInputBackLeft + side;
        send(SURROUND3D_SURROUND_LEFT + side, first);
        send(SURROUND3D_AMBIENCE_LEFT + side, first);

        switch (outLayoutId) {
            case DSP_LAYOUT_5_0:
            // These outputs have no back centre, so both surrounds share that signal at equal
            // power before they take the pair's routing below.
            case DSP_LAYOUT_5_1: send(State::kCentreToBack, first, kHalfPower); [[fallthrough]];
            case DSP_LAYOUT_QUAD:
            case DSP_LAYOUT_4_1:
                send(inputBack, first, kPanNear);
                // The smaller share crosses over: side 0 goes to back right, and side 1 to the
                // position before it.
                send(inputBack, kBR - side, kPanFar);
                break;
            case DSP_LAYOUT_6_0:
            case DSP_LAYOUT_6_1: send(inputBack, first, kHalfPower); [[fallthrough]];
            case DSP_LAYOUT_SURROUND:
                send(rearAmbience, kBC);
                // A kernel that steers to a single back speaker delivers it on its back left
                // output, so neither pass uses the right one.
                send(SURROUND3D_BACK_LEFT, kBC);
                send(State::kCentreToBack, kBC);
                // Both sides meet in this position, and their two gains add up to just under one.
                send(inputBack, kBC, kHalf);
                break;
            case DSP_LAYOUT_7_0:
            case DSP_LAYOUT_7_1:
                send(rearAmbience, second);
                send(SURROUND3D_BACK_LEFT + side, second);
                send(State::kCentreToBack, second, kHalfPower);
                send(inputBack, second);
                break;
            default:
                send(rearAmbience, kExtraL + side);
                send(State::kCentreToBack, kBC);
                send(inputBack, second);
                break;
        }
    }
}

void surround3d_upmix_set_layout(State& state) {
    // The matrix asks this layout which signals exist, so it must be set first.
    state.input = &layoutOf(state.params.layoutId(SURROUND3D_UPMIX_IN_LAYOUT));
    surround3d_upmix_init_matrix(state, state.params.layoutId(SURROUND3D_UPMIX_OUT_LAYOUT));

    // Whatever bypasses the kernel has to wait this long to stay aligned with it. The mode and the
    // block size must be set by now.
    const size_t latency = surround3d_kernel_latency(surround3d_period(state.mode), state.blockFrames);
    for (State::compensation* delay : {&state.centreDelay, &state.centreToBackDelay, &state.lfeDelay})
        delay->reset(latency);
    for (size_t side = 0; side < 2; ++side) {
        state.backDelays[side].reset(latency);
        for (auto& band : state.bandDelays)
            band[side].reset(latency);
    }
}

void surround3d_upmix_compute_levels(State& state) {
    constexpr float kQuarterTurn = std::numbers::pi_v<float> / 2;
    const LevelPoint level(state.params.isOn(SURROUND3D_UPMIX_ON), state.params[SURROUND3D_UPMIX_LEVEL]);
    const float coupling = state.params[SURROUND3D_UPMIX_LEVELLER_COUPLING];

    const float centre = state.rendersCentre ? level.of({0.0f, 1.0f, 1.0f, 0.6f, 1.0f}) : 0.0f;
    // The strongest demand wins: with a coupling of 0.2, a level demand of 0.6 and a floor of 0.75
    // the kernel gets 0.75.
    surround3d_kernel_set_param(state.kernel, SURROUND3D_KERNEL_CENTRE_AMOUNT,
                                std::max({coupling, centre, state.params[SURROUND3D_UPMIX_CENTRE_FLOOR]}));

    // While the leveller emphasises the centre, it must find it there: that much of the move comes later.
    const float move = level.of({0.0f, 0.0f, 0.0f, 0.0f, 1.0f});
    // With a coupling of 0 the whole move happens before the kernel, and with a coupling of 1 all
    // of it is left to the late gains.
    const float earlyMove = (1.0f - coupling) * move;
    const float width = level.of({1.0f, 1.0f, 1.0f, state.narrowOutputGain, 1.0f});
    // Sine and cosine keep the summed power constant: at an early move of 0.5 both gains are
    // 0.707.
    const float moved = std::sin(earlyMove * kQuarterTurn);
    const float left = std::cos(earlyMove * kQuarterTurn);
    // The late front gain divides out what the front has already lost, so the two together follow
    // the cosine of the whole move. At a full early move that divisor is practically zero, and the
    // gain is set to 0 instead.
    state.gains = {.front = left * width,
                   .frontToRear = moved * width,
                   .centre = left,
                   .centreToBack = moved,
                   .lateFront = earlyMove >= 1.0f ? 0.0f : std::cos(move * kQuarterTurn) / left,
                   .lateFrontToRear = std::sin(move * kQuarterTurn) - moved};
}

void surround3d_upmix_set_levels(State& state) {
    const uint32_t layoutId = state.params.layoutId(SURROUND3D_UPMIX_OUT_LAYOUT);
    const dsp_channel_layout& output = layoutOf(layoutId);
    state.centreGain = hasCentre(output) ? 1.0f : kMinus3Db;
    // Headphones count as well, although the layout itself may have no centre.
    state.rendersCentre = hasCentre(output) || layoutId == kHeadphones;
    // Only the fourth entry of the width curve uses this. It must be set before the levels are
    // computed.
    state.narrowOutputGain = output.fullRangeChannels <= 3 ? 0.7f : 1.0f;
    surround3d_upmix_compute_levels(state);
}

// The kernel picks these values up when it next updates its parameters, which happens once per
// period.
void passLevelToKernel(State& state) {
    surround3d_kernel_set_param(state.kernel, SURROUND3D_KERNEL_ON, state.params[SURROUND3D_UPMIX_ON]);
    surround3d_kernel_set_param(state.kernel, SURROUND3D_KERNEL_LEVEL, state.params[SURROUND3D_UPMIX_LEVEL]);
}

void takeParameters(State& state) {
    bool levelsChanged = false;
    // Covers the parameters ahead of the input layout in the enum. The compound assignment does
    // not short-circuit, so each one is taken even after a change has been found.
    for (size_t index = 0; index < SURROUND3D_UPMIX_IN_LAYOUT; ++index)
        levelsChanged |= state.params.take(index);
    if (state.params.take(SURROUND3D_UPMIX_IN_LAYOUT))
        surround3d_upmix_set_layout(state);
    if (state.params.take(SURROUND3D_UPMIX_OUT_LAYOUT)) {
        // The centre and width settings depend on the output, so they are derived again along with
        // the levels.
        surround3d_upmix_set_levels(state);
        surround3d_rear_set_param(state.diffuser, SURROUND3D_REAR_OUT_LAYOUT,
                                  state.params[SURROUND3D_UPMIX_OUT_LAYOUT]);
    }
    if (levelsChanged) {
        passLevelToKernel(state);
        surround3d_upmix_compute_levels(state);
    }
}

// ---- One block

void foldUpperBands(State& state, const band_table& io) {
    const bool backCentre = hasBackCentre(*state.input);
    for (size_t band = 0; band < state.upperBands; ++band) {
        const ChannelSet& in = io.inBand[band];
        for (size_t side = 0; side < 2; ++side) {
            float* const out = io.outBand[band][kFL + side];
            // A back centre goes to both fronts at -3 dB, while a side pair goes to the front of
            // its own side.
            const MixInput last = backCentre ? MixInput{in[kBC], kMinus3Db} : MixInput{in[kSL + side]};
            mix(out, {{in[kFL + side]}, {in[kFC], kMinus3Db}, {in[kBL + side]}, last}, state.blockFrames);
            // The folded bands skip the kernel and need its latency here.
            state.bandDelays[band][side].process(out, out, state.blockFrames);
        }
    }
}

/// Reads every input into the signals, the kernel's four into the places of its own outputs.
void premix(State& state, const band_table& io) {
    const size_t n = state.blockFrames;
    const dsp_channel_layout& input = *state.input;
    const State::level_gains& gains = state.gains;

    for (size_t side = 0; side < 2; ++side) {
        const float* const front = io.in[kFL + side];
        const float* rear = hasBackPair(input) ? io.in[kBL + side] : nullptr;
        // With a side pair present, that pair becomes the kernel's surround input, and the back
        // pair goes round the kernel through a delay. An input with just a back pair sends that
        // one through the kernel.
        if (hasSidePair(input)) {
            float* const back = state.signals[State::kInputBackLeft + side].data();
            mix(back, {{rear}}, n);
            state.backDelays[side].process(back, back, n);
            rear = io.in[kSL + side];
        }
        mix(state.signals[SURROUND3D_SURROUND_LEFT + side].data(), {{rear}, {front, gains.frontToRear}}, n);
        mix(state.signals[SURROUND3D_FRONT_LEFT + side].data(), {{front, gains.front}}, n);
    }
    if (hasCentre(input)) {
        float* const toBack = state.signals[State::kCentreToBack].data();
        float* const centre = state.signals[State::kInputCentre].data();
        // Joins the back centre at full gain with the part of the front centre that moves to the
        // rear.
        mix(toBack, {{hasBackCentre(input) ? io.in[kBC] : nullptr}, {io.in[kFC], gains.centreToBack}}, n);
        mix(centre, {{io.in[kFC], gains.centre}}, n);
        state.centreToBackDelay.process(toBack, toBack, n);
        state.centreDelay.process(centre, centre, n);
    }
    if (hasLfe(input))
        state.lfeDelay.process(io.out[kLFE], io.in[kLFE], n);
}

// Each row of the matrix makes one output, starting at back left. The signal blocks must be final
// by now, as the diffuser and the late move change them in place.
void route(const State& state, const band_table& io) {
    std::array<const float*, State::kSignalCount> signals;
    std::ranges::transform(state.signals, signals.begin(), [](const Block& block) { return block.data(); });
    for (size_t i = 0; i < state.routes.size(); ++i) {
        dsp_mix_weighted_sparse(io.output(kBL + i), signals.data(), state.routes[i].data(), signals.size(),
                                state.blockFrames);
    }
}

void postmix(State& state, const surround3d_kernel_io& kernel, const band_table& io) {
    const size_t n = state.blockFrames;
    const bool isLong = state.mode == SURROUND3D_MODE_LONG;

    float* const centre = kernel.out[SURROUND3D_CENTRE];
    // The lift is only for a centre that is rendered as such.
    if (state.rendersCentre)
        dsp_biquad_cascade2_process(centre, centre, state.presence, state.presenceState, n);
    // The input's own centre went round the kernel, so it joins after the equaliser and without
    // the centre gain.
    const float* const inputCentre =
        isLong && hasCentre(*state.input) ? state.signals[State::kInputCentre].data() : nullptr;
    mix(io.out[kFC], {{centre, state.centreGain}, {inputCentre}}, n);

    for (size_t side = 0; side < 2; ++side) {
        const float* const front = kernel.out[SURROUND3D_FRONT_LEFT + side];
        float* const surround = kernel.out[SURROUND3D_SURROUND_LEFT + side];
        if (isLong) {
            // Adds the late part of the move in place, so it has to come before the routing reads
            // this block.
            mix(surround, {{surround}, {front, state.gains.lateFrontToRear}}, n);
            dsp_buffer_scale(io.out[kFL + side], front, state.gains.lateFront, n);
        } else {
            dsp_buffer_copy(io.out[kFL + side], front, n);
            dsp_buffer_copy(io.out[kBL + side], surround, n);
        }
    }
    if (isLong) {
        // The four blocks are the front and the rear ambience pairs. They are diffused before the
        // routing sends them out.
        surround3d_rear_process(state.diffuser, std::span(kernel.out).subspan<SURROUND3D_AMBIENCE_LEFT, 4>());
        route(state, io);
    }
}

}  // namespace

void surround3d_upmix_configure(State& state, const core_config& format, surround3d_mode mode) {
    state.mode = mode;
    state.blockFrames = format.blockFrames;
    // The band delays have room for no more than this.
    state.upperBands = std::min<size_t>(format.upperBands, kUpperBands);

    state.params.pending[SURROUND3D_UPMIX_CENTRE_FLOOR] = isFrontSpeakers(format.outLayout) ? 0.75f : 0.0f;
    state.params.pending[SURROUND3D_UPMIX_IN_LAYOUT] = static_cast<float>(format.inLayout);
    state.params.pending[SURROUND3D_UPMIX_OUT_LAYOUT] = static_cast<float>(format.outLayout);
    state.params.takeAll();

    surround3d_upmix_design_eq(state, format.sampleRate);
    // The kernel's set-up takes its pending values and derives its levels from them, so these must
    // be in place before it.
    passLevelToKernel(state);
    surround3d_upmix_kernel_init(state.kernel, format, mode);
    surround3d_rear_init(state.diffuser, format);
    surround3d_upmix_set_layout(state);
    // Must follow the kernel's set-up, which presets the centre amount to 1; the levels replace
    // that with the real demand.
    surround3d_upmix_set_levels(state);
}

core_status surround3d_upmix_set_param(State& state, uint32_t index, float value) {
    return state.params.set(index, value, kRanges);
}

// The two indices past the parameters read the late gains, which a stage after this one has to
// apply in step. A bad index leaves the value untouched.
core_status surround3d_upmix_get_param(float& value, const State& state, uint32_t index) {
    if (index < SURROUND3D_UPMIX_PARAM_COUNT)
        value = state.params[index];
    else if (index == SURROUND3D_UPMIX_FRONT_GAIN)
        value = state.gains.lateFront;
    else if (index == SURROUND3D_UPMIX_SURROUND_GAIN)
        value = state.gains.lateFrontToRear;
    else
        return CORE_BAD_INDEX;
    return CORE_OK;
}

void surround3d_upmix_process(State& state, const band_table& io) {
    takeParameters(state);
    foldUpperBands(state, io);
    // A short-mode input with more than two full-range channels is copied to its own positions,
    // and the kernel stands still.
    if (state.mode == SURROUND3D_MODE_SHORT && state.input->fullRangeChannels > 2) {
        dsp_copy_masked_channels(io.out.data(), io.in.data(), state.input->speakerBits, kBR + 1,
                                 state.blockFrames);
        return;
    }

    surround3d_kernel_io kernel{};
    for (size_t output = 0; output < kernel.out.size(); ++output)
        kernel.out[output] = state.signals[output].data();
    // The inputs lie in the kernel's own output blocks. This works because the kernel collects all
    // four before it plays any output.
    kernel.in = {kernel.out[SURROUND3D_FRONT_LEFT], kernel.out[SURROUND3D_FRONT_RIGHT],
                 kernel.out[SURROUND3D_SURROUND_LEFT], kernel.out[SURROUND3D_SURROUND_RIGHT]};

    premix(state, io);
    surround3d_upmix_kernel(state.kernel, kernel);
    postmix(state, kernel, io);
}

}  // namespace qvapo
