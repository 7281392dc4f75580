/*
 * Folds the input channels into one left and one right history, and builds each ear from eight
 * delayed taps of the two, taken alternately. Each ear's sum then goes through its own tone filter
 * and allpass. Init must run first, since it chooses the tuning that reset and process read
 * through a pointer. The histories advance after both ears are done, because each ear reads both.
 */
#include "DSP/LumoDSP/Spatial/Surround3d/Room.h"

namespace qvapo {
namespace {

using namespace surround3d;

/// The reflections of one ear come in turn from the left and from the right input.
constexpr size_t kReflections = 8;

// The outer index is the ear, the inner one the reflection.
template <class T>
using PerReflection = std::array<std::array<T, kReflections>, 2>;

}  // namespace

struct surround3d_room_tuning {
    PerReflection<size_t> delays;
    size_t allpassFrames;
    dsp_biquad_coefs tone;
};

namespace {

constexpr surround3d_room_tuning kTuning44100{
    {{{128, 156, 561, 379, 502, 507, 298, 508}, {134, 150, 536, 355, 504, 504, 322, 534}}},
    235,
    {1.3973171f, -0.4324034f, 0.5030992f, -0.4804979f, -0.0192285f}};

// Also serves every rate other than 44100 Hz. Its longest delay, 611 frames or 12.7 ms, sets
// kLongestDelay, so a longer one needs that constant raised too.
constexpr surround3d_room_tuning kTuning48000{
    {{{139, 170, 611, 413, 546, 552, 324, 553}, {146, 163, 583, 386, 549, 549, 351, 581}}},
    256,
    {1.4382333f, -0.4685696f, 0.4870875f, -0.4840083f, -0.0002598f}};

constexpr PerReflection<float> kGains{
    {{0.171933f, 0.11082f, 0.062999f, 0.076187f, 0.087522f, 0.075721f, 0.145613f, 0.103568f},
     {0.116671f, 0.159391f, 0.099782f, 0.131293f, 0.076072f, 0.087057f, 0.079657f, 0.064976f}}};

/// Negative, for the feedback to be positive.
constexpr float kAllpassGain = -0.6f;

}  // namespace

void surround3d_room_init(surround3d_room_state& state, const core_config& format) {
    state.blockFrames = format.blockFrames;
    // The tuning comes before the reset, which takes the allpass length from it.
    state.tuning = format.sampleRate == 44100 ? &kTuning44100 : &kTuning48000;
    state.params.pending[SURROUND3D_ROOM_IN_LAYOUT] = static_cast<float>(format.inLayout);
    surround3d_room_update(state);
    surround3d_room_reset(state);
}

void surround3d_room_reset(surround3d_room_state& state) {
    for (surround3d_room_state::channel& channel : state.channels) {
        channel.history.clear();
        channel.tone = {};
        channel.allpass.configure(kAllpassGain, state.tuning->allpassFrames);
    }
}

core_status surround3d_room_set_param(surround3d_room_state& state, uint32_t index, float value) {
    return state.params.set(index, value, {kSurround3dWideLayoutRange});
}

void surround3d_room_update(surround3d_room_state& state) { state.params.takeAll(); }

void surround3d_room_process(surround3d_room_state& state, const band_table& io,
                             const std::array<float*, 2>& out) {
    const size_t n = state.blockFrames;
    const bool isWide = state.params.layoutId(SURROUND3D_ROOM_IN_LAYOUT) == DSP_LAYOUT_ELEVEN_CHANNELS;
    for (size_t side = 0; side < 2; ++side) {
        // The centre goes to both sides 3 dB down, so that its power over the two adds up to that
        // of one channel: 0.5 + 0.5 = 1.
        mix(state.channels[side].history.present(),
            {{io.in[kFL + side]},
             {io.in[kBL + side]},
             {io.in[kFC], kMinus3Db},
             {isWide ? io.input(kWideSL + side) : nullptr},
             {isWide ? io.in[kBC] : nullptr, kMinus3Db}},
            n);
    }

    for (size_t ear = 0; ear < 2; ++ear) {
        std::array<const float*, kReflections> reflections;
        // An even i reads the left history, an odd one the right. At 48000 Hz the first ear starts
        // with 139 frames back on the left and 170 back on the right.
        for (size_t i = 0; i < kReflections; ++i)
            reflections[i] = state.channels[i % 2].history.present() - state.tuning->delays[ear][i];
        dsp_mix_weighted(out[ear], reflections.data(), kGains[ear].data(), kReflections, n);
        dsp_biquad_process(out[ear], out[ear], state.tuning->tone, state.channels[ear].tone, n);
        state.channels[ear].allpass.process(out[ear], out[ear], n);
    }

    for (surround3d_room_state::channel& channel : state.channels)
        channel.history.advance(n);
}

}  // namespace qvapo
