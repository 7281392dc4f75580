/*
 * Pulls blocks from upstream and treats their bass in place. After each successful pull,
 * Configure() turns the wanted settings into coefficients, and then one of two paths runs, chosen
 * by whether the channel mask has an LFE speaker. One boosts the channels where they are; the
 * other adds them to the LFE buffer, high-passes each and finally low-passes the sum. Setters and
 * format changes leave the filters alone: Configure() redesigns and clears them, and otherwise
 * their history carries over from block to block.
 */
#include "DSP/LumoDSP/Spatial/BassManager.h"

#include <cmath>
#include <numbers>
#include <utility>

#include "DSP/LumoDSP/Spatial/BassLevels.h"
#include "DSP/LumoDSP/Spatial/BassMixers.h"
#include "DSP/LumoDSP/Spatial/SpeakerMasks.h"

namespace qvapo {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kDenormalGuard = 1e-8f;

}  // namespace

CBassManager::CBassManager(StreamStatus& status, CStreamingSource& upstream) : CStreamingSink(upstream) {
    const bool isFloat = sinkFormat_.sampleType == kSampleTypeFloat;
    if (isFloat)
        sourceFormat_ = sinkFormat_;
    status = isFloat ? kStreamOk : kStreamNotSupported;
}

StreamStatus CBassManager::SetState(int state) {
    if (!downstream())
        return kStreamUnsuccessful;
    // Marked before the call below, so that a read made during it already starts from cleared
    // filters.
    if (state == kStreamRunning)
        MarkDirty();
    const StreamStatus status = downstream()->SetState(state);
    if (status >= 0)
        state_ = state;
    return status;
}

StreamStatus CBassManager::SetFormat(const StreamFormat& format) {
    // The format is adopted only once downstream accepts it; the next Configure() notices the
    // difference and redesigns.
    const StreamStatus status = downstream() ? downstream()->SetFormat(format) : kStreamUnsuccessful;
    if (status >= 0)
        sinkFormat_ = sourceFormat_ = format;
    return status;
}

StreamStatus CBassManager::NegotiateFormat(const StreamFormat& format) {
    if (const StreamStatus status = upstream().NegotiateFormat(format); status < 0)
        return status;
    sinkFormat_ = sourceFormat_ = format;
    return kStreamOk;
}

StreamStatus CBassManager::Read(_AUDIOBUFFER& buffer) {
    const StreamStatus status = upstream().Read(buffer);
    if (status >= 0) {
        // Runs after the pull, so that a format changed during it already applies to this block.
        Configure();
        ProcessChannels(buffer);
    }
    return status;
}

bool CBassManager::redirects() const { return hasSpeaker(sourceFormat_.channelMask, kLowFrequency); }

void CBassManager::setFrequency(Behaviour& behaviour, uint32_t hz) const {
    if (isUsable(hz))
        behaviour.frequencyHz = hz;
}

void CBassManager::Configure() {
    const Behaviour& behaviour = redirects() ? redirect_ : boost_;
    const bool wasEnabled = std::exchange(enabled_, behaviour.on);
    if (!enabled_)
        return;

    // The rate may have dropped since the frequency was set.
    const Design wanted{isUsable(behaviour.frequencyHz) ? behaviour.frequencyHz : kDefaultCrossoverHz,
                        boostGain_};
    const bool afresh = !wasEnabled || formatInUse_ != sourceFormat_;
    if (afresh || wanted != design_) {
        formatInUse_ = sourceFormat_;
        design_ = wanted;
        const float f = static_cast<float>(design_.frequencyHz) / static_cast<float>(formatInUse_.sampleRate);
        if (redirects())
            designRedirect(f);
        else
            designBoost(f);
    }
    lfeLevelInUse_ = lfeLevel_;
    // The exchange comes first so that the flag is used up even when `afresh` is true. A new
    // frequency or gain alone keeps the history, so the sound runs on.
    if (std::exchange(mustClear_, false) || afresh)
        clearFilters();
}

void CBassManager::designBoost(float f) {
    const float a = 1 / std::tan(kPi * f);
    const float b = 1 / (a + 1);
    const float pole = (1 - a) * b;
    // Since pole + 1 equals 2b, B comes to b * (2 * boostGain - 1). At f = 0.25, a is 1, b 0.5 and
    // the pole 0.
    for (CHspBassBoostState& filter : boostFilters_) {
        filter.A = pole;
        filter.B = ((pole + 1) * design_.boostGain - b) * 2 * b / (pole + 1);
        filter.C = a * b;
    }
}

// The high-pass has its corner at 1.5 times the crossover.
void CBassManager::designRedirect(float f) {
    CHspIIR2State design;
    design.SetNegatedLowpass(f);
    lowpass_ = {design.a1, design.a2, design.b0, design.b1, design.b2};

    // This is 2 * pi * 1.5f. For 100 Hz at 48000 it is about 0.0196, giving a gain of 0.990 and a
    // pole of 0.981.
    const float corner = 3 * kPi * f;
    highpassGain_ = 2 / (corner + 2);
    highpassPole_ = (2 - corner) / (corner + 2);
}

void CBassManager::clearFilters() {
    for (CHspBassBoostState& filter : boostFilters_)
        filter.clearHistory();
    highpassStates_ = {};
    lowpassState_ = {};
}

void CBassManager::ProcessChannels(const _AUDIOBUFFER& buffer) {
    if (!enabled_)
        return;
    if (redirects())
        RedirectToLfe(buffer);
    else
        BoostMaskedChannels(boostFilters_, sourceFormat_, buffer);
}

void CBassManager::RedirectToLfe(const _AUDIOBUFFER& buffer) {
    float* const bass = buffer.channels[kLowFrequency];
    // Without an LFE buffer the channels keep their bass, as there is nowhere to move it.
    if (!bass)
        return;
    // Must precede the loop, or the bass added there would be scaled too.
    dsp_buffer_scale(bass, bass, kLfeInputGain, buffer.frames);
    forEachSpeaker(withoutLfe(sourceFormat_.channelMask), [&](size_t slot) {
        if (buffer.channels[slot])
            splitOffBass(buffer.channels[slot], highpassStates_[slot], bass, buffer.frames);
    });
    lowpassBass(bass, buffer.frames);
}

void CBassManager::splitOffBass(float* samples, dsp_first_order_state& state, float* bass, uint32_t n) const {
    const float gain = highpassGain_;
    const float pole = highpassPole_;
    auto [x1, y1] = state;
    for (uint32_t i = 0; i < n; ++i) {
        const float x = samples[i];
        bass[i] += kSmallSpeakerGain * x;
        // The guard is left out of x1, so the high-pass doesn't cancel it: in silence the output
        // settles at a tiny constant instead of decaying into denormals.
        samples[i] = y1 = gain * (x + kDenormalGuard) - gain * x1 + pole * y1;
        x1 = x;
    }
    state = {.x1 = x1, .y1 = y1};
}

void CBassManager::lowpassBass(float* bass, uint32_t n) {
    const dsp_biquad_coefs c = lowpass_;
    const float level = lfeLevelInUse_;
    dsp_biquad_state s = lowpassState_;
    for (uint32_t i = 0; i < n; ++i) {
        const float x = bass[i];
        const float y = c.b0 * x + c.b1 * s.x1 + c.b2 * s.x2 + c.negA1 * s.y1 + c.negA2 * s.y2;
        s = {.x2 = s.x1, .x1 = x, .y2 = s.y1, .y1 = y};
        // The level is applied outside the recursion, so changing it doesn't disturb the filter
        // history.
        bass[i] = y * level;
    }
    lowpassState_ = s;
}

}  // namespace qvapo
