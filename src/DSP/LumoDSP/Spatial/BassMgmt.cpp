/*
 * Splits each block into bass and the rest. Pending parameters go live first, then the weighted
 * inputs are summed into one bass signal, the speakers are high-passed or copied, and the bass
 * ends up in the LFE output or on the front pair. A new design only sets targets, and two counters
 * in the state carry the filters there over the following blocks. The counters move after the
 * audio, so the block that takes over new values still runs under the previous counters.
 */
#include "DSP/LumoDSP/Spatial/BassMgmt.h"

#include <algorithm>
#include <cmath>

#include "DSP/LumoDSP/Spatial/BassLevels.h"
#include "DSP/LumoDSP/Spatial/SpeakerMasks.h"

namespace qvapo {
namespace {

constexpr double kGlideSeconds = 0.01;
constexpr float kDefaultFrequencyHz = 80;
constexpr float kDefaultVirtualLevel = 0.5f;
constexpr param_range kVirtualRangeHz{32, 800};

constexpr float kLfeGain = 0.43765867f;          // -7.18 dB
constexpr float kFullLevelLfeGain = 3.1622777f;  // +10 dB

param_range rangeOf(uint32_t index) {
    switch (index) {
        case BASS_MGMT_LAYOUT: return {0, DSP_LAYOUT_7_1};
        case BASS_MGMT_CROSSOVER_HZ: return {10, 1000};
        case BASS_MGMT_VIRTUAL_HZ: return kVirtualRangeHz;
        default: return {0, 1};
    }
}

bool isOn(const bass_mgmt_state& s, size_t index) { return s.live[index] != 0; }
bool hasLfe(const bass_mgmt_state& s) { return hasSpeaker(s.layout->speakerBits, kLowFrequency); }

void bass_mgmt_design(bass_mgmt_state& s) {
    // An unknown layout number gives null here and falls back to stereo, so the rest reads
    // s.layout without a check.
    const dsp_channel_layout* layout =
        dsp_get_channel_layout(static_cast<uint32_t>(s.live[BASS_MGMT_LAYOUT]));
    s.layout = layout ? layout : dsp_get_channel_layout(DSP_LAYOUT_STEREO);

    // The share of the glide covered per sample: 4 blocks of 128 frames give 1/512.
    const float glide = 1.0f / static_cast<float>(s.glideBlocks * s.blockFrames);
    const float w = s.radiansPerHz * s.live[BASS_MGMT_CROSSOVER_HZ];
    s.lowpass.aimAtLowpass(w, glide);
    s.highpass.aimAtHighpass(w, glide);
    // With an LFE speaker the virtual bass is not run, so it keeps its last design.
    if (!hasLfe(s))
        s.virtualBass.design(isOn(s, BASS_MGMT_VIRTUAL_ENABLE), s.live[BASS_MGMT_VIRTUAL_HZ],
                             s.live[BASS_MGMT_VIRTUAL_LEVEL], glide);
}

/// Decides whose bass is collected, and at what gain. Without an LFE speaker the front pair has to play it.
void bass_mgmt_apply(bass_mgmt_state& s) {
    const bool toLfe = hasLfe(s);
    const bool fullLevel = toLfe && isOn(s, BASS_MGMT_FULL_LEVEL);
    // Without an LFE speaker, the virtual bass switch alone turns on the low-pass, and with it the
    // redirection below, even while bass management is off.
    s.lowpassOn = isOn(s, BASS_MGMT_ENABLE) || (!toLfe && isOn(s, BASS_MGMT_VIRTUAL_ENABLE));

    for (size_t p = 0; p < kChannelPositions; ++p) {
        // Without an LFE speaker the front pair is where the bass goes, so its own small switches
        // then have no effect.
        s.redirected[p] =
            s.lowpassOn && p < s.layout->slots && isOn(s, BASS_MGMT_SMALL + p) && (toLfe || p > kFrontRight);
        s.sumGains[p] = !s.redirected[p] ? 0.0f : fullLevel ? 1.0f : kSmallSpeakerGain;
    }
    if (s.live[BASS_MGMT_LAYOUT] == static_cast<float>(DSP_LAYOUT_QUAD))
        s.sumGains[kFrontCentre] = 0;
    // Comes after the loop, which also writes this position. The LFE input passes at 1 to an LFE
    // speaker while the low-pass is off; without such a speaker it takes kLfeGain, whatever the
    // switches say.
    s.sumGains[kLowFrequency] = toLfe && !s.lowpassOn ? 1.0f : fullLevel ? kFullLevelLfeGain : kLfeGain;
}

/// Once switched off, the virtual bass stays in until it has faded.
bool isVirtualBassRunning(const bass_mgmt_state& s) {
    return isOn(s, BASS_MGMT_VIRTUAL_ENABLE) || s.virtualBlocksLeft > 0 || s.virtualBass.isAudible();
}

/// Returns whether the filters were designed anew.
bool takePendingParameters(bass_mgmt_state& s) {
    if (s.pending == s.live)
        return false;
    // A change to any other parameter, such as a small-speaker switch, needs only
    // bass_mgmt_apply() and starts no glide.
    constexpr std::array kDesignInputs{BASS_MGMT_LAYOUT, BASS_MGMT_CROSSOVER_HZ, BASS_MGMT_VIRTUAL_ENABLE,
                                       BASS_MGMT_VIRTUAL_LEVEL, BASS_MGMT_VIRTUAL_HZ};
    const bool redesign =
        std::ranges::any_of(kDesignInputs, [&](size_t i) { return s.pending[i] != s.live[i]; });
    // The virtual bass stands still while it is off and has faded; it holds what played before that.
    if (s.pending[BASS_MGMT_VIRTUAL_ENABLE] != 0 && !isVirtualBassRunning(s))
        s.virtualBass.clearHistory();
    // Not earlier: the comparison and isVirtualBassRunning() above need the old values in live.
    s.live = s.pending;
    if (redesign)
        bass_mgmt_design(s);
    bass_mgmt_apply(s);
    return redesign;
}

/// Gives a filter that is switched out the history of a pass-through, from which it can start at any time.
void followSignal(dsp_biquad_state& state, const float* samples, size_t n) {
    // A second-order filter remembers two samples: of 128, numbers 126 and 127 end in x2 and x1. A
    // block of one sample moves the older value along. A pass-through has output equal to input,
    // so y gets the same values.
    for (size_t i = n - std::min<size_t>(n, 2); i < n; ++i)
        state = {.x2 = state.x1, .x1 = samples[i], .y2 = state.y1, .y1 = samples[i]};
}

void collectBass(bass_mgmt_state& s, const band_table& io, float* bass) {
    // Reads the inputs before filterSpeakers() writes the outputs, which matters if the two share
    // buffers.
    dsp_mix_weighted_sparse(bass, io.in.data(), s.sumGains.data(), kChannelPositions, s.blockFrames);
    if (s.lowpassOn)
        return s.lowpass.processTwice(bass, s.lowpassStates, s.blockFrames, s.crossoverBlocksLeft > 0);
    for (dsp_biquad_state& state : s.lowpassStates)
        followSignal(state, bass, s.blockFrames);
}

void filterSpeakers(bass_mgmt_state& s, const band_table& io) {
    forEachSpeaker(withoutLfe(s.layout->slotMask), [&](size_t p) {
        if (p >= kChannelPositions || !io.in[p] || !io.out[p])
            return;
        if (s.redirected[p]) {
            s.highpass.process(io.out[p], io.in[p], s.highpassStates[p], s.blockFrames,
                               s.crossoverBlocksLeft > 0);
        } else {
            dsp_buffer_copy(io.out[p], io.in[p], s.blockFrames);
            followSignal(s.highpassStates[p], io.out[p], s.blockFrames);
        }
    });
}

void playBassOnFrontPair(bass_mgmt_state& s, const band_table& io, const float* bass) {
    float* const left = io.out[kFrontLeft];
    float* const right = io.out[kFrontRight];
    dsp_buffer_clear(io.out[kLowFrequency], s.blockFrames);
    if (!left || !right)
        return;
    // Adds to what filterSpeakers() has already written, so it has to run after that.
    for (float* front : {left, right})
        dsp_multiply_add_scalar(front, front, bass, kBassOutputGain, s.blockFrames);

    if (isVirtualBassRunning(s))
        s.virtualBass.process(left, right, s.blockFrames, s.virtualBlocksLeft > 0);
}

void passUpperBands(const bass_mgmt_state& s, const band_table& io) {
    for (size_t p = 0; p < std::min<size_t>(s.layout->slots, kChannelPositions); ++p) {
        // Only the management switch mutes the LFE channel here; a low-pass that is on for the
        // virtual bass alone does not.
        const bool cut = p == kLowFrequency && isOn(s, BASS_MGMT_ENABLE);
        dsp_route_channel_gain_delay(io, p, cut ? 0.0f : 1.0f, 0.0f, nullptr, s.blockFrames);
    }
}

void startGlide(bass_mgmt_state& s) {
    // Restarts the whole sequence, even in the middle of a glide. Without an LFE speaker the
    // crossover waits until continueGlide() has finished the virtual bass.
    s.virtualBlocksLeft = hasLfe(s) ? 0 : s.glideBlocks;
    s.crossoverBlocksLeft = hasLfe(s) ? s.glideBlocks : 0;
}

void finishCrossoverGlide(bass_mgmt_state& s) {
    s.highpass.finishGlide();
    s.lowpass.finishGlide();
}

void continueGlide(bass_mgmt_state& s) {
    if (s.virtualBlocksLeft > 0) {
        // With 4 glide blocks this advances three times and finishes on the fourth, which then
        // gives the crossover 4 blocks of its own.
        if (--s.virtualBlocksLeft > 0)
            return s.virtualBass.advance(s.blockFrames);
        s.virtualBass.finishGlide();
        s.crossoverBlocksLeft = s.glideBlocks;
    } else if (s.crossoverBlocksLeft > 0) {
        if (--s.crossoverBlocksLeft == 0)
            return finishCrossoverGlide(s);
        s.highpass.advance(s.blockFrames);
        s.lowpass.advance(s.blockFrames);
    }
}

}  // namespace

void bass_mgmt_init(bass_mgmt_state& state, const core_config& config) {
    const auto rate = static_cast<float>(config.sampleRate);
    state.radiansPerHz = 2 * std::numbers::pi_v<float> / rate;
    state.blockFrames = config.blockFrames;
    // 10 ms at 48000 Hz are 480 frames, or 3.75 blocks of 128, rounded up to 4. It is at least 1
    // because the glide step divides by it.
    state.glideBlocks = std::max(
        static_cast<uint32_t>(std::ceil(config.sampleRate * kGlideSeconds / config.blockFrames)), 1u);
    state.virtualBass.init(rate);

    state.pending[BASS_MGMT_LAYOUT] = static_cast<float>(config.outLayout);
    state.pending[BASS_MGMT_CROSSOVER_HZ] = state.pending[BASS_MGMT_VIRTUAL_HZ] = kDefaultFrequencyHz;
    state.pending[BASS_MGMT_VIRTUAL_LEVEL] = kDefaultVirtualLevel;
    // Live and pending now agree, so switches set earlier act at once and the next block starts no
    // glide.
    state.live = state.pending;

    bass_mgmt_design(state);
    // The design only sets targets; finishing at once lets the stream start on them.
    finishCrossoverGlide(state);
    if (!hasLfe(state))
        state.virtualBass.finishGlide();
    state.virtualBlocksLeft = state.crossoverBlocksLeft = 0;
    bass_mgmt_apply(state);
}

void bass_mgmt_clear_history(bass_mgmt_state& state) {
    state.highpassStates = {};
    state.lowpassStates = {};
    state.virtualBass.clearHistory();
}

core_status bass_mgmt_set_param(bass_mgmt_state& state, uint32_t index, float value) {
    if (index >= BASS_MGMT_PARAM_COUNT)
        return CORE_BAD_INDEX;
    // Clamped before store_param() sees it, so 20 becomes 32 and 900 becomes 800.
    if (index == BASS_MGMT_VIRTUAL_HZ)
        value = std::clamp(value, kVirtualRangeHz.min, kVirtualRangeHz.max);
    return store_param(state.pending[index], value, rangeOf(index));
}

void bass_mgmt_process(bass_mgmt_state& state, const band_table& io) {
    const bool redesigned = takePendingParameters(state);

    float scratch[VirtualBass::kMaxBlockFrames];
    // If the layout has an LFE speaker but the block lacks its output, the bass is still computed
    // in the scratch and then dropped, which keeps the low-pass history current. The block must
    // not be longer than the scratch.
    float* const bass = hasLfe(state) && io.out[kLowFrequency] ? io.out[kLowFrequency] : scratch;
    collectBass(state, io, bass);
    filterSpeakers(state, io);
    if (!hasLfe(state))
        playBassOnFrontPair(state, io, bass);
    passUpperBands(state, io);

    if (redesigned)
        startGlide(state);
    else
        continueGlide(state);
}

}  // namespace qvapo
