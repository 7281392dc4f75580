// Setting the echo canceller up, and its parameters.

#include "DSP/LumoDSP/VoiceCapture/Aec/Aec.h"
#include "DSP/LumoDSP/VoiceCapture/Aec/AecAdaptation.h"
#include "DSP/Primitives/Fft.h"

namespace qvapo {
namespace {

constexpr param_range kTimeMs{1, 5000};
constexpr param_range kCoefficient{0.001f, 0.999f};

// Parameters without an entry of their own keep the unit range, so a new one that needs more than
// that must be added here.
constexpr auto kRanges = [] {
    std::array<param_range, AEC_PARAM_COUNT> ranges{};
    ranges.fill(kUnitRange);
    ranges[AEC_MODE] = {AEC_MODE_PASS, AEC_MODE_MONITOR};
    ranges[AEC_FINE_DELAY_MS] = {0, 11.661808f};
    ranges[AEC_DELAY_MS] = {0, 256};
    ranges[AEC_STEP_SCALE] = {0.001f, 2};
    ranges[AEC_POST_THRESHOLD_DB] = {0, 60};
    ranges[AEC_NOISE_STRENGTH] = ranges[AEC_DOUBLE_TALK_HOLD_S] = {0, 2};
    ranges[AEC_POST_FLOOR_DB] = {0, 80};
    ranges[AEC_MICROPHONES] = {1, kAecChannels};
    ranges[AEC_LEVEL_TIME_MS] = ranges[AEC_POWER_TIME_MS] = ranges[AEC_COHERENCE_TIME_MS] = kTimeMs;
    ranges[AEC_POST_FALL] = ranges[AEC_POST_RISE] = kCoefficient;
    return ranges;
}();

// A parameter that is neither here nor in kAecDefaultTuning starts with whatever `pending` already
// holds.
constexpr std::pair<aec_param, float> kInitialValues[] = {{AEC_FINE_DELAY_MS, 0.2332361f},
                                                          {AEC_STEP_SCALE, 1},
                                                          {AEC_POST_FILTER, 1},
                                                          {AEC_POST_THRESHOLD_DB, 30},
                                                          {AEC_NOISE_STRENGTH, 0.6f},
                                                          {AEC_POST_FLOOR_DB, 70},
                                                          {AEC_MICROPHONES, 2},
                                                          {AEC_RESIDUAL_SUPPRESSION, 1}};

constexpr float kLagTimeMs = 340;
constexpr float kEchoRatioTimeMs = 457;
constexpr float kReturnLossTimeMs = 65.8f;

// Places the band edges on FFT bins for this rate. The last band is cut off at half the frame, and
// bands that would start beyond it are not counted.
AecBands makeBands(uint32_t sampleRate, uint32_t fftSize) {
    const auto binOf = [=](float hz) {
        return hz * static_cast<float>(fftSize) / static_cast<float>(sampleRate);
    };
    const uint32_t bins = fftSize / 2;
    AecBands bands;
    for (size_t i = 0; i <= kAecBands; ++i) {
        // The edge is the first bin above the frequency. With 1024 points at 48000 Hz, 600 Hz is
        // bin 12.8, and 13.81 truncates to 13. A frequency right on a bin leaves that bin in the
        // lower band; the extra 0.01 keeps rounding errors from changing this.
        const auto edge = static_cast<uint32_t>(binOf(AEC_BAND_FREQUENCIES[i]) + 1.01f);
        bands.edges[i] = std::min(edge, bins);
        // Counting before the break includes the band that ends at the clamped edge.
        bands.count = i;
        if (edge > bins)
            break;
    }
    // Two edges can fall on the same bin. Such a band is empty, and taking at least 1 avoids a
    // division by zero.
    for (size_t b = 0; b < bands.count; ++b)
        bands.inverseWidths[b] = 1.0f / static_cast<float>(std::max<size_t>(bands.width(b), 1));

    // The search is for an exact table entry. A frequency beyond the bands in use gives the band
    // count, one past the last band.
    const auto bandAt = [&](float hz) {
        return std::min<size_t>(std::ranges::find(AEC_BAND_FREQUENCIES, hz) - AEC_BAND_FREQUENCIES.begin(),
                                bands.count);
    };
    bands.at600Hz = bandAt(600);
    bands.at1500Hz = bandAt(1500);
    bands.at2500Hz = bandAt(2500);

    // The lag range is rounded outwards: with 1024 points at 48000 Hz, 2500 Hz is bin 53.3 and
    // becomes 54, while 600 Hz becomes 12. Keeping the first bin below the last leaves a span of
    // at least one bin to divide by.
    bands.lastLagBin = std::min<size_t>(static_cast<size_t>(std::ceil(binOf(2500))), bins - 1);
    bands.firstLagBin = std::min(static_cast<size_t>(binOf(600)), bands.lastLagBin - 1);
    // A delay of d samples turns the phase by d / fftSize of a circle per bin. Over the 42 bins of
    // that example a quarter turn therefore means 0.25 * 1024 / 42, about 6.1 samples.
    bands.samplesPerQuarterTurn =
        0.25f * static_cast<float>(fftSize) / static_cast<float>(bands.lastLagBin - bands.firstLagBin);
    return bands;
}

void initMicrophone(AecMicrophone& microphone, const core_config& format, uint32_t fftSize) {
    // The ring uses just half a frame of its memory, two hops, and its reader starts one hop
    // behind the writer.
    microphone.recent.samples = std::span(microphone.recentMemory).first(fftSize / 2);
    aec_ring_restart(microphone.recent, fftSize / 4);
    stft_frame_init(microphone.analysis, nullptr, {fftSize, nullptr, microphone.analysisMemory.data()});
    aec_frame_init(microphone.synthesis, fftSize,
                   fftSize == kMaxVoiceFftSize ? kSquaredCosineWindow512 : kSquaredCosineWindow256);
    stft_init(microphone.outputAnalysis, nullptr,
              {fftSize, &aec_output_window(fftSize), microphone.outputMemory.data()});
    noise_reduction_init(microphone.noiseReduction, format, fftSize);
    aec_postfilter_init(microphone.postFilter, format, fftSize);
    // aec_postfilter_init() leaves this switch alone, so the twelve learning bands have to be
    // chosen here. The choice is pending until the post-filter next updates.
    aec_postfilter_set_param(microphone.postFilter, AEC_PF_ADAPTIVE, 1);
}

/// The filters stay: they are right again once the echo is back at its place.
void restartDelayLines(AecState& state) {
    // Only whole milliseconds of the coarse delay count; the fraction comes from the fine one.
    // 20.7 and 0.25 give 20.25 ms. Both are read from `live`, so the pending values must have been
    // copied there first.
    const float ms = std::trunc(state.live[AEC_DELAY_MS]) + state.live[AEC_FINE_DELAY_MS];
    const int delay =
        std::min(1 + static_cast<int>(aec_samples_in(ms, state.sampleRate)), kAecMaxReferenceDelay);
    // A restart also silences the ring, so the reference reads as zeros until new samples have
    // crossed the delay. Offsets found against the old delay no longer apply and go back to 0.
    for (size_t r = 0; r < state.referenceCount; ++r) {
        aec_ring_restart(state.references[r].delayLine, delay);
        state.references[r].delay = delay;
        for (AecMicrophone& microphone : state.microphones)
            microphone.paths[r].lagOffset = 0;
    }
}

// Turns the requested mode into a state. Leaving cancellation goes through Flushing; a pass
// request in any other state changes nothing.
void takeMode(AecState& state) {
    float& request = state.pending[AEC_MODE];
    if (request == AEC_MODE_RESET) {
        aec_reset(state);
        // A reset is a command and not a mode. Putting the current mode back keeps the copy to
        // `live` in takeParams() from storing the command, so that the next reset request counts
        // as a change again.
        request = state.live[AEC_MODE];
    } else if (request != AEC_MODE_PASS) {
        state.mode = AecMode::Cancelling;
    } else if (state.mode == AecMode::Cancelling) {
        state.mode = AecMode::Flushing;
    }
}

// The step size and the post-filter's threshold are fits over the rates: more hops a second need less of
// each.

float baseStepSize(const AecState& state) {
    // At 48000 Hz the longest frame gives 0.07783 - 0.01886, about 0.059. AEC_STEP_SCALE
    // multiplies this.
    const auto rate = static_cast<float>(state.sampleRate);
    return state.fftSize == kMaxVoiceFftSize ? 0.07783f - 3.93e-7f * rate : 0.1304f - 2.175e-6f * rate;
}

// For 187.5 hops a second and an offset of 30 dB: 18.73 - 33.71 + 30 + 13.16, about 28.2 dB.
float postFilterThresholdDb(float hopRate, float offsetDb) {
    return hopRate * hopRate * 0.0005327f - hopRate * 0.1798f + offsetDb + 13.16f;
}

/// Does what a new value of one parameter calls for, apart from the delays.
void takeParam(AecState& state, uint32_t index, float value) {
    // This only fills the post-filters' pending values, which they take over at their next frame.
    const auto setPostFilters = [&](aec_postfilter_param param, float setting) {
        for (AecMicrophone& microphone : state.microphones)
            aec_postfilter_set_param(microphone.postFilter, param, setting);
    };
    const auto setNoiseReducers = [&](noise_reduction_param param) {
        for (AecMicrophone& microphone : state.microphones)
            noise_reduction_set_param(microphone.noiseReduction, param, value);
    };
    const float hopRate = state.hopRate();
    switch (index) {
        case AEC_MODE: takeMode(state); break;
        case AEC_STEP_SCALE: state.stepSize = baseStepSize(state) * value; break;
        case AEC_POST_THRESHOLD_DB:
            setPostFilters(AEC_PF_THRESHOLD_DB, postFilterThresholdDb(hopRate, value));
            break;
        case AEC_NOISE_REDUCTION: setNoiseReducers(NR_ENABLE); break;
        case AEC_NOISE_STRENGTH: setNoiseReducers(NR_STRENGTH); break;
        case AEC_POST_FLOOR_DB: setPostFilters(AEC_PF_FLOOR_DB, value); break;
        case AEC_LEVEL_TIME_MS: state.smoothing.level = dsp_rise_time_to_coef(value, hopRate); break;
        case AEC_POWER_TIME_MS: state.smoothing.power = dsp_rise_time_to_coef(value, hopRate); break;
        case AEC_COHERENCE_TIME_MS: state.smoothing.coherence = dsp_rise_time_to_coef(value, hopRate); break;
        case AEC_DOUBLE_TALK_HOLD_S:
            // Part of a hop is dropped: 0.5 s at 187.5 hops a second holds for 93 hops. Holds
            // already running end at once, so none outlasts the new setting.
            state.holdHops = static_cast<uint32_t>(value * hopRate);
            for (AecMicrophone& microphone : state.microphones)
                microphone.holdHopsLeft = 0;
            break;
        case AEC_POST_FALL: setPostFilters(AEC_PF_FALL, value); break;
        case AEC_POST_RISE: setPostFilters(AEC_PF_DOUBLE_TALK_RISE, value); break;
        default: break;  // read where it is needed
    }
}

// Acts on the parameters that differ from `live`, or on all of them during setup, when `live` says
// nothing yet about what has been derived.
void takeParams(AecState& state, bool all) {
    const auto changed = [&](uint32_t index) { return all || state.pending[index] != state.live[index]; };
    // Decided before the copy, after which pending and live values no longer differ. One flag for
    // both delays means that changing them together restarts the lines once.
    const bool delayChanged = changed(AEC_FINE_DELAY_MS) || changed(AEC_DELAY_MS);
    for (uint32_t index = 0; index < AEC_PARAM_COUNT; ++index) {
        if (changed(index))
            takeParam(state, index, state.pending[index]);
    }
    // This has to follow the loop, which compares against the old values and may rewrite the mode
    // request, and precede the restart, which reads the new delays.
    state.live = state.pending;
    if (delayChanged)
        restartDelayLines(state);
}

}  // namespace

const dsp_window& aec_output_window(uint32_t fftSize) {
    return fftSize == kMaxVoiceFftSize ? kCosineWindow1024 : kCosineWindow512;
}

// Prepares the whole state for one format. Rate and frame size are stored first because the bands,
// the smoothing coefficients and the parameter values are derived from them.
void aec_init(AecState& state, const core_config& format, const aec_config& config) {
    dsp_fft_init_tables();
    state.sampleRate = format.sampleRate;
    state.blockFrames = format.blockFrames;
    state.fftSize = config.fftSize;
    state.referenceCount = config.references;
    state.bands = makeBands(format.sampleRate, config.fftSize);
    state.smoothing.lag = dsp_rise_time_to_coef(kLagTimeMs, state.hopRate());
    state.smoothing.echoRatio = dsp_rise_time_to_coef(kEchoRatioTimeMs, state.hopRate());
    state.smoothing.returnLoss = dsp_rise_time_to_coef(kReturnLossTimeMs, state.hopRate());

    // Every reference gets its memory here, also those beyond `referenceCount`. The delay line
    // needs its span before takeParams() restarts it.
    for (AecReference& reference : state.references) {
        reference.delayLine.samples = reference.delayMemory;
        stft_frame_init(reference.analysis, nullptr,
                        {config.fftSize, nullptr, reference.analysisMemory.data()});
    }
    for (AecMicrophone& microphone : state.microphones)
        initMicrophone(microphone, format, config.fftSize);
    aec_reset(state);

    for (const auto& [index, value] : kInitialValues)
        state.pending[index] = value;
    // The tuning is copied as one block, so its order must match that of the parameters from
    // AEC_COHERENT_BAND on.
    std::ranges::copy(kAecDefaultTuning, state.pending.begin() + AEC_COHERENT_BAND);
    takeParams(state, true);
    // Set last, because taking the parameters over runs takeMode(), which may have changed it.
    state.mode = AecMode::Passing;
}

// Silences the stored signals only. Ring positions, delays and what the post-filters have learnt
// stay as they are.
void aec_clear_history(AecState& state) {
    for (AecReference& reference : state.references) {
        reference.delayMemory.fill(0);
        reference.analysisMemory.fill(0);
    }
    for (AecMicrophone& microphone : state.microphones) {
        microphone.recentMemory.fill(0);
        microphone.analysisMemory.fill(0);
        microphone.synthesis.overlap.fill(0);
        microphone.cleaned.fill(0);
        microphone.outputMemory.fill(0);
    }
}

// The value waits in `pending`, and its effects wait with it, until the parameters are taken over.
core_status aec_set_param(AecState& state, uint32_t index, float value) {
    return store_param(state.pending, index, value, kRanges);
}

// Reads what is in force, so a value just set shows only once it has been taken over. Two indices
// outside the parameter array report the canceller's condition; for an unknown index `value` stays
// untouched.
core_status aec_get_param(float& value, const AecState& state, uint32_t index) {
    if (index < AEC_PARAM_COUNT)
        value = state.live[index];
    else if (index == AEC_DOUBLE_TALK)
        value = std::ranges::any_of(state.microphones, &AecMicrophone::doubleTalk) ? 1.0f : 0.0f;
    else if (index == AEC_SUPPRESSING)
        value = state.suppressing ? 1.0f : 0.0f;
    else
        return CORE_BAD_INDEX;
    return CORE_OK;
}

void aec_apply_params(AecState& state) { takeParams(state, false); }

core_status aec_aux_set_param(aec_aux_state& state, uint32_t index, float value) {
    // The upper limit is the largest float below 19, so 19 itself is out of range.
    return index == 0 ? store_param(state.pending, value, {0, std::nextafter(19.0f, 0.0f)}) : CORE_BAD_INDEX;
}

}  // namespace qvapo
