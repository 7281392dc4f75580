/*
 * Levels up to two channels with a compressor and make-up gain, and delays up to six more by the
 * same amount. A single control array carries each chunk through the chain: detect() fills it with
 * the louder channel's power, compress() turns that into gains, smooth() shapes them and
 * delayAndScale() applies them to the delayed audio. All lines share one pair of taps, which moves
 * on only after the last line is done. A format change recomputes everything that depends on the
 * rate and then resets the signal state.
 */
#include "DSP/LumoDSP/EqDynamics/PlugAGCCompressor.h"

#include <algorithm>
#include <cmath>

#include "DSP/Primitives/Kernels.h"

namespace qvapo {
namespace {

constexpr uint32_t kMinRate = 200;
constexpr uint32_t kMaxRate = 48000;

constexpr float kRatio = 0.4f;  // dB out per dB in
constexpr float kMakeupDb = 22.0f;
constexpr float kThresholdBelowTargetDb = 12.0f;

constexpr float kPowerSeconds = 0.04f;
constexpr float kOutputSeconds = 0.01f;
constexpr float kAttackStageShare = 0.4659398f;  // the attack passes through two smoothers in series

constexpr float kLookAheadSeconds = 0.02f;
constexpr float kMinDelayFrames = 30.0f;
constexpr float kFadeSeconds = 0.08f;

// The detector is put to rest far below any threshold, before silence can decay into denormal numbers.
constexpr float kRestingPower = 1e-24f;
// The square of this is the resting power above.
constexpr float kRestingSample = 1e-12f;

constexpr size_t kChunkFrames = 128;

// The followers run through the same delay code as the levelled pair, with these as their gains.
constexpr auto kUnityGains = [] {
    std::array<float, kChunkFrames> gains{};
    gains.fill(1.0f);
    return gains;
}();

uint32_t roundToEven(float frames) { return static_cast<uint32_t>(std::lrint(frames)); }

}  // namespace

CPlugAGCCompressor::CPlugAGCCompressor(CStreamingSource& upstream)
    : CPlug(upstream, kMinRate, kMaxRate, kSampleTypeFloat, kMaxChannels),
      makeup_{.gain = dsp_db_to_linear(kMakeupDb), .weight = 1.0f} {
    // Fills the coefficients and the first delay, which would otherwise stay zero until a format
    // change.
    OnFormatChange(sinkFormat_);
}

void CPlugAGCCompressor::SetEnabled(bool enabled) {
    // Without this return, switching off twice would save the short delay over the one to be
    // restored.
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    if (enabled) {
        fadeTo(savedDelay_);
    } else {
        // The delay has to be saved before SetDelayTime() moves the taps. As enabled_ is already
        // false, that call picks the shortest delay.
        savedDelay_ = taps_.heard();
        SetDelayTime(0.0f);
    }
}

// Bels fit the detector, whose powers are 10 to that number: a target of -50 dB gives (-50 - 12) /
// 10 = -6.2.
void CPlugAGCCompressor::SetTargetLevel(float db) { thresholdBels_ = (db - kThresholdBelowTargetDb) / 10.0f; }

void CPlugAGCCompressor::SetGainLimit(float weight) {
    if (enabled_)
        makeup_.weight = weight;
}

void CPlugAGCCompressor::SetMakeupGain(float db) {
    if (enabled_)
        makeup_.gain = dsp_db_to_linear(db);
}

void CPlugAGCCompressor::SetAttackTime(float seconds) {
    attackSeconds_ = seconds;
    attack_ = decadeCoef(seconds * kAttackStageShare);
}

void CPlugAGCCompressor::SetReleaseTime(float seconds) {
    releaseSeconds_ = seconds;
    release_ = decadeCoef(seconds);
}

void CPlugAGCCompressor::SetDelayTime(float seconds) {
    if (sourceFormat_.channels == 0)
        return;
    const float frames = enabled_ ? std::max(kMinDelayFrames, rate_ * seconds) : kMinDelayFrames;
    // The upper limit is applied last and wins: at 200 Hz, 50 ms are 10 frames, fewer than the
    // minimum of 30. At 48 kHz it gives 2400, exactly the length of a line.
    fadeTo(roundToEven(std::min(frames, kMaxDelaySeconds * rate_) - 0.5f));
}

void CPlugAGCCompressor::clearDelay() {
    for (Channel& channel : channels_)
        channel.line.clear();
    for (DelayLine& line : followers_)
        line.clear();
}

StreamStatus CPlugAGCCompressor::Read(_AUDIOBUFFER& buffer) {
    const StreamStatus status = upstream().Read(buffer);
    // The block is processed whatever the status, which goes back to the caller unchanged.
    ProcessBlock(buffer);
    return status;
}

StreamStatus CPlugAGCCompressor::OnStateChange(int state) {
    if (state == kStreamRunning)
        ResetState();
    return kStreamOk;
}

void CPlugAGCCompressor::OnFormatChange(StreamFormat format) {
    // The rate comes first, because decadeCoef() and ResetState() read it.
    rate_ = static_cast<float>(format.sampleRate);
    detectorFilter_ = detectorFilterAt(format.sampleRate);
    powerCoef_ = decadeCoef(kPowerSeconds);
    outputCoef_ = decadeCoef(kOutputSeconds);
    fadeStep_ = 1.0f / (kFadeSeconds * rate_);
    SetAttackTime(attackSeconds_);
    SetReleaseTime(releaseSeconds_);
    ResetState();
}

void CPlugAGCCompressor::ResetState() {
    savedDelay_ = roundToEven(kLookAheadSeconds * rate_);
    // Both taps get the same delay and the fade is at rest, so nothing fades after a reset. At 48
    // kHz that is tap 960.
    taps_ = {.first = savedDelay_, .second = savedDelay_};
    channels_ = {};
    followers_ = {};
    gains_ = {};
}

/// The corner lies near 200 Hz, so that bass does not pump the rest.
CPlugAGCCompressor::HighPass CPlugAGCCompressor::detectorFilterAt(uint32_t sampleRate) {
    static constexpr struct {
        uint32_t fromRate;
        HighPass filter;
    } kFilters[] = {
        {192000, {0.9967f, -0.9935f}}, {176400, {0.9965f, -0.9929f}}, {96000, {0.9935f, -0.987f}},
        {88200, {0.9929f, -0.9859f}},  {48000, {0.9871f, -0.9742f}},  {44100, {0.986f, -0.9719f}},
        {32000, {0.9807f, -0.9615f}},  {24000, {0.9745f, -0.949f}},   {22050, {0.9723f, -0.9446f}},
        {16000, {0.9622f, -0.9244f}},  {12000, {0.9502f, -0.9004f}},  {11025, {0.946f, -0.8921f}},
        {0, {0.927f, -0.8541f}},
    };
    // The rows run from the highest rate down, so the first match is the nearest at or below:
    // 37800 Hz takes the row for 32000. The row for 0 matches any rate, so the search cannot fail.
    return std::ranges::find_if(kFilters, [=](const auto& row) { return sampleRate >= row.fromRate; })
        ->filter;
}

/// The coefficient of a one-pole smoother that covers 90 % of a step in the given time.
float CPlugAGCCompressor::decadeCoef(float seconds) const {
    // Worked in double because the power lies so close to 1: for 8 s at 48 kHz they differ by
    // about 6e-6, of which a float subtraction would keep two digits.
    return static_cast<float>(1.0 - std::pow(10.0, -1.0 / (seconds * rate_)));
}

/// Gives the delay to the tap that is not being heard and fades over to it.
void CPlugAGCCompressor::fadeTo(uint32_t delayFrames) {
    // At rest the other tap has no weight, so moving it is not heard.
    const bool firstIsHeard = taps_.fade > 0.5f;
    (firstIsHeard ? taps_.second : taps_.first) = delayFrames;
    taps_.step = firstIsHeard ? -fadeStep_ : fadeStep_;
}

void CPlugAGCCompressor::Taps::advance() {
    fade += step;
    if (fade < 0.0f || fade > 1.0f) {
        // Landing on exactly 0 or 1 leaves one tap with the whole weight, and the zero step tells
        // the callers that the fade is over.
        fade = std::clamp(fade, 0.0f, 1.0f);
        step = 0.0f;
    }
}

void CPlugAGCCompressor::ProcessBlock(const _AUDIOBUFFER& buffer) {
    const size_t channelCount = std::min(sinkFormat_.channels, kMaxChannels);
    for (size_t first = 0; first < buffer.frames; first += kChunkFrames) {
        // Zeroed for each chunk, because detect() only ever raises the values. With no channel
        // present they stay 0, which compress() maps to unity gain.
        std::array<float, kChunkFrames> storage{};
        const std::span control(storage.data(), std::min<size_t>(kChunkFrames, buffer.frames - first));

        for (size_t c = 0; c < channelCount; ++c) {
            if (buffer.channels[c])
                detect(channels_[c], buffer.channels[c] + first, control);
        }
        compress(control);
        smooth(control);
        for (size_t c = 0; c < channelCount; ++c) {
            if (buffer.channels[c])
                delayAndScale(channels_[c].line, buffer.channels[c] + first, control);
        }
        for (size_t f = 0; f < kMaxFollowers; ++f) {
            if (float* const samples = buffer.channels[kMaxChannels + f])
                delayAndScale(followers_[f], samples + first, std::span(kUnityGains).first(control.size()));
        }
        // delayAndScale() fades on a copy, so every line sees the same cross-fade. The shared taps
        // catch up here, once for each frame.
        for (size_t i = 0; i < control.size() && taps_.step != 0.0f; ++i)
            taps_.advance();
    }
}

/// Raises each of `powers` to this channel's smoothed power.
void CPlugAGCCompressor::detect(Channel& channel, const float* samples, std::span<float> powers) const {
    const auto [b, a] = detectorFilter_;
    const float coef = powerCoef_;
    float x1 = channel.x1;
    float y = channel.y1;
    float power = channel.power;
    for (float& loudest : powers) {
        const float x = *samples++;
        y = b * (x - x1) - a * y;
        x1 = x;
        power = coef * (y * y) + (1.0f - coef) * power;
        loudest = std::max(loudest, power);
    }
    channel.x1 = x1;
    channel.y1 = std::abs(y) > kRestingSample ? y : 0.0f;
    channel.power = power > kRestingPower ? power : 0.0f;
}

/// The static curve. A straight line in dB is a power law, which spares a logarithm for each frame.
void CPlugAGCCompressor::compress(std::span<float> powersToGains) const {
    const float perThreshold = std::pow(10.0f, -thresholdBels_);
    for (float& value : powersToGains) {
        const float excess = value * perThreshold;
        // Half the exponent turns power into amplitude, which makes it -0.3. A power 100 times the
        // threshold, 20 dB above it, gives 100^-0.3 = 0.25 or -12 dB and leaves 8 dB.
        value = excess > 1.0f ? std::pow(excess, 0.5f * (kRatio - 1.0f)) : 1.0f;
    }
}

/// Attack and release, make-up, and a last smoother that also hides switching. Each stage reads what the
/// one before it held a frame earlier.
void CPlugAGCCompressor::smooth(std::span<float> gains) {
    // The default make-up has no weight and a gain of 1, so the target while off is exactly 1. The
    // compression is still tracked and is up to date when switched on again.
    const Makeup makeup = enabled_ ? makeup_ : Makeup{};
    const float attack = attack_;
    const float release = release_;
    const float outputCoef = outputCoef_;
    Gains now = gains_;
    for (float& gain : gains) {
        // A gain that has to fall is an attack. The held stage uses the attack coefficient in both
        // directions.
        const float coef = now.smoothed > gain ? attack : release;
        // With a weight of 0.5, a held gain of 0.25 becomes 0.625 before the make-up.
        const float target = (makeup.weight * now.held + 1.0f - makeup.weight) * makeup.gain;
        const Gains next{.smoothed = (1.0f - coef) * now.smoothed + coef * gain,
                         .held = (1.0f - attack) * now.held + attack * now.smoothed,
                         .output = now.output + (target - now.output) * outputCoef};
        gain = now.output;
        now = next;
    }
    gains_ = now;
}

/// The newest sample counts as tap 1, so a tap of d delays by d - 1 frames.
void CPlugAGCCompressor::delayAndScale(DelayLine& line, float* samples, std::span<const float> gains) const {
    auto& data = line.data;
    size_t position = line.position;
    const auto store = [&](float x) {
        data[position] = x;
        position = position + 1 < kLineFrames ? position + 1 : 0;
    };
    const auto at = [&](size_t tap) {
        // After a store, position is the next slot to be overwritten, so tap 1 is the sample just
        // written. Wrapped example: position 5 and tap 960 read slot 5 + 2400 - 960 = 1445.
        return data[position >= tap ? position - tap : position + kLineFrames - tap];
    };

    Taps taps = taps_;
    size_t i = 0;
    for (; i < gains.size() && taps.step != 0.0f; ++i) {
        store(samples[i]);
        samples[i] = ((1.0f - taps.fade) * at(taps.second) + taps.fade * at(taps.first)) * gains[i];
        taps.advance();
    }
    // Once the fade rests, a single tap carries the whole signal, so the rest of the chunk needs
    // only one read per frame.
    for (const size_t tap = taps.heard(); i < gains.size(); ++i) {
        store(samples[i]);
        samples[i] = at(tap) * gains[i];
    }
    line.position = position;
}

}  // namespace qvapo
