/*
 * Turns the gain down at sudden sounds in blocks that are not voiced. For each block,
 * keyclick_ns_run() tracks the level, looks for a pitch period and computes the prediction error
 * of the input. duck() follows that error sample by sample but applies the gains to a delayed copy
 * of the input, so they can fall before the sound that caused them comes out. It ducks the band
 * above the crossover harder than the one below. New parameters wait in `pending` until the next
 * block starts.
 */
#include "DSP/LumoDSP/VoiceCapture/KeyClick.h"

#include <cmath>
#include <span>

namespace qvapo {
namespace {

using Block = std::array<float, kKeyClickBlock>;

constexpr std::array<param_range, KEYCLICK_PARAM_COUNT> kRanges{{{0, 1}, {0.5f, 4}}};

constexpr float kPitchBandHz = 900;
constexpr float kCrossoverHz = 2700;

constexpr size_t kShortestPeriod = 4;
constexpr size_t kLongestPeriod = 28;
constexpr float kClipFraction = 0.0005f;
constexpr float kPeriodicShare = 0.55f;  // of the power, that must recur after one period

// An onset is an envelope above this level, or this far above its floor.
constexpr float kOnsetLevel = 0.13f;
constexpr float kOnsetRatio = 2.04f;

// The gains right after an onset, and how fast they return.
constexpr float kLowDucked = 0.25f;
constexpr float kHighDucked = 0.03f;
// The low target climbs from 0.25 back to 1 in 0.75 / 11.54 s, or 65 ms, and the high one from
// 0.03 in 90 ms. Voiced blocks shorten this to 26 and 36 ms.
constexpr float kLowRecoveryPerSecond = 11.538462f;
constexpr float kHighRecoveryPerSecond = 10.777778f;
constexpr float kVoicedRecovery = 2.5f;

constexpr float kLoudLevel = 0.08761864f;  // from here on the gates stay open
constexpr float kGateSlope = 18;
constexpr float kGateFloor = 0.25f;

/// The weights of a one-pole smoother's old value and of its input.
struct Smoothing {
    float keep;
    float take;

    float operator()(float old, float input) const { return keep * old + take * input; }
};
constexpr Smoothing kEnvelopeSmoothing{0.98f, 0.02f};
constexpr Smoothing kFloorSmoothing{0.99f, 0.01f};
constexpr Smoothing kGainSmoothing{0.94f, 0.06f};

float largestMagnitude(std::span<const float> x) {
    float largest = 0;
    for (const float value : x)
        largest = std::max(largest, std::abs(value));
    return largest;
}

/// Ends a decay before it turns denormal, where it would stick and slow every sample down.
void endDecay(float& value) {
    // Fit only for values that cannot be negative, such as the envelopes, since anything below the
    // limit becomes 0.
    if (value < 1e-30f)
        value = 0;
}

void trackLevel(KeyClickState& state, const float* in) {
    // The smoother steps once per block here but once per sample in duck(), so the same weights
    // act far more slowly on the level.
    state.level = kEnvelopeSmoothing(state.level, dsp_sum_of_abs(in, kKeyClickBlock) / kKeyClickBlock);
    state.smoothedLevel = kEnvelopeSmoothing(state.smoothedLevel, state.level);
}

bool isVoiced(KeyClickState& state, const float* in) {
    Block pitchBand;
    // The low-pass has to come before the decimation, which would otherwise fold higher
    // frequencies into the pitch band.
    state.pitchLowPass.process(pitchBand.data(), in, kKeyClickBlock);
    KeyClickPitchBlock decimated;
    for (size_t i = 0; i < decimated.size(); ++i)
        decimated[i] = pitchBand[i * kKeyClickDecimation];

    const KeyClickPitchBlock error = state.pitchWhitener.predictionError(decimated.data());
    const uint32_t period = keyclick_detect_period(state.previousPitchError, error);
    // Stored only after the detection, which needs the error of the block before next to the
    // current one.
    state.previousPitchError = error;
    return period != 0;
}

Block delay(KeyClickState& state, const float* in) {
    constexpr size_t kPassed = kKeyClickBlock - kKeyClickLookAhead;
    Block delayed;
    // The old delay line goes out before the end of the input replaces it. The look-ahead must not
    // be longer than a block, or kPassed would wrap around.
    std::copy_n(in, kPassed, std::ranges::copy(state.delayLine, delayed.begin()).out);
    std::copy_n(in + kPassed, kKeyClickLookAhead, state.delayLine.begin());
    return delayed;
}

/// Moves a band's gains on by one sample and returns their product.
float advance(KeyClickDucker::Band& band, bool onset, float ducked, float recovery, float gate) {
    // An onset makes the target jump, but the gain closes only 6 % of the gap per sample, so after
    // 16 samples about 37 % of it is left. This keeps the ducking itself from clicking.
    band.target = onset ? ducked : std::min(band.target + recovery * band.recoveryStep, 1.0f);
    band.gain = kGainSmoothing(band.gain, band.target);
    band.gate = kGainSmoothing(band.gate, gate);
    return band.gate * band.gain;
}

void duck(KeyClickState& state, float* out, const Block& delayed, const Block& error, bool voiced) {
    Block low;
    state.crossover.process(low.data(), delayed.data(), kKeyClickBlock);

    const bool gating = !voiced && state.smoothedLevel < kLoudLevel;
    const float recovery = voiced ? kVoicedRecovery : 1.0f;
    const float outputGain = state.live[KEYCLICK_GAIN];
    KeyClickDucker d = state.ducker;
    for (size_t t = 0; t < kKeyClickBlock; ++t) {
        d.envelope = kEnvelopeSmoothing(d.envelope, std::abs(error[t]));
        d.envelopeFloor = kFloorSmoothing(d.envelopeFloor, d.envelope);
        // The floor has just taken in 1 % of the envelope. After complete silence the first sound
        // is thus 100 times its floor and counts as an onset, unless the block is voiced.
        const bool onset =
            !voiced && (d.envelope > kOnsetLevel || d.envelope > kOnsetRatio * d.envelopeFloor);
        // The gate closes as the envelope rises: 0.02 gives 1 - 18 * 0.02 = 0.64, and from about
        // 0.042 on it rests at 0.25. The high band uses the square, here 0.41.
        const float gate = gating ? std::max(kGateFloor, 1 - kGateSlope * d.envelope) : 1.0f;

        const float lowGain = advance(d.low, onset, kLowDucked, recovery, gate);
        const float highGain =
            advance(d.high, onset, kHighDucked, recovery, std::max(kGateFloor, gate * gate));
        // The high band is what the low-pass leaves over, so with both gains at 1 the two add up
        // to the delayed block again.
        out[t] = (highGain * (delayed[t] - low[t]) + lowGain * low[t]) * outputGain;
    }
    endDecay(d.envelope);
    endDecay(d.envelopeFloor);
    state.ducker = d;
}

void keyclick_ns_run(KeyClickState& state, float* out, const float* in) {
    trackLevel(state, in);
    const bool voiced = isVoiced(state, in);
    const Block error = state.whitener.predictionError(in);
    // All reading of `in` is done before duck() writes to `out`, so the two may be the same buffer
    // here.
    duck(state, out, delay(state, in), error, voiced);
}

}  // namespace

void keyclick_ns_init(KeyClickState& state, const core_config& config) {
    // Has to come first, as it wipes the filter designs and recovery steps along with the rest.
    state = {};
    state.pending[KEYCLICK_GAIN] = kKeyClickDefaultGain;
    keyclick_ns_apply_params(state);
    state.pitchLowPass.setLowPass(kPitchBandHz, config.sampleRate);
    state.crossover.setLowPass(kCrossoverHz, config.sampleRate);
    state.ducker.low.recoveryStep = kLowRecoveryPerSecond / static_cast<float>(config.sampleRate);
    state.ducker.high.recoveryStep = kHighRecoveryPerSecond / static_cast<float>(config.sampleRate);
}

// Levels, ducking gains, parameters and filter designs stay as they are.
void keyclick_ns_clear_history(KeyClickState& state) {
    state.pitchLowPass.clearHistory();
    state.pitchWhitener.clearHistory();
    state.previousPitchError = {};
    state.whitener.clearHistory();
    state.delayLine = {};
    state.crossover.clearHistory();
}

core_status keyclick_ns_set_param(KeyClickState& state, uint32_t index, float value) {
    return store_param(state.pending, index, value, kRanges);
}

void keyclick_ns_apply_params(KeyClickState& state) { state.live = state.pending; }

void keyclick_ns_process(KeyClickState& state, float* out, const float* in) {
    keyclick_ns_apply_params(state);
    // When switched off, a block passes without the look-ahead delay, and the histories stand
    // still.
    if (state.live[KEYCLICK_ENABLE] != 0)
        keyclick_ns_run(state, out, in);
    else
        dsp_buffer_copy(out, in, kKeyClickBlock);
}

uint32_t keyclick_detect_period(const KeyClickPitchBlock& previous, const KeyClickPitchBlock& current) {
    constexpr size_t kLength = 2 * kKeyClickPitchBlock;
    constexpr size_t kOuterPart = 2 * kKeyClickPitchBlock / 3;
    const float clip = kClipFraction * std::min(largestMagnitude(std::span(previous).first(kOuterPart)),
                                                largestMagnitude(std::span(current).last(kOuterPart)));
    // Values within the clip become 0 and the others move towards 0 by it: a clip of 0.1 turns 0.3
    // into 0.2 and -0.05 into 0.
    const auto centreClip = [clip](float v) { return v - std::min(std::max(v, -clip), clip); };
    std::array<float, kLength> clipped;
    std::ranges::transform(current, std::ranges::transform(previous, clipped.begin(), centreClip).out,
                           centreClip);

    const auto products = laggedProducts<kLongestPeriod, kLength>(clipped.data());
    uint32_t period = 0;
    float strongest = 0;
    for (uint32_t lag = kShortestPeriod; lag <= kLongestPeriod; ++lag) {
        // Longer lags have fewer products to add up, so the mean is compared instead of the sum.
        const float correlation = products[lag] / static_cast<float>(kLength - lag);
        // A tie goes to the longer lag. Silence therefore ends up at lag 28 with a strength of 0,
        // which the strict comparison at the end turns into no period.
        if (correlation >= strongest) {
            strongest = correlation;
            period = lag;
        }
    }
    // At a power of 1, a correlation of 0.6 passes and one of 0.5 does not.
    return products[0] / kLength * kPeriodicShare < strongest ? period : 0;
}

}  // namespace qvapo
