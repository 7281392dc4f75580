/*
 * Finds by how many samples the microphone trails the reference, by matching stretches of the two
 * signals and letting the results vote. aec_stage2_process() feeds sub-blocks through append()
 * into two sliding windows that end at the same moment. aec_stage2_correlate() finds the best fit
 * between them, turns its offset into a lag and hands that to vote(). Results and the run state
 * are published as live parameters. aec_stage2_init() has to come first, since it sizes the
 * windows and the correlator.
 */
#include "DSP/LumoDSP/VoiceCapture/Aec/AecDelayEstimator.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "DSP/LumoDSP/VoiceCapture/Aec/AecRing.h"

namespace qvapo {
namespace {

constexpr float kLowestHz = 200;
constexpr float kHighestHz = 3000;
constexpr float kDefaultThreshold = 0.1f;
constexpr size_t kDefaultCorrelationLength = 2048;
constexpr uint32_t kRatePerLagStep = 16000;

constexpr int kFirstLagsSkipped = 2;  // they come from windows that are still almost empty
constexpr int kSameLagSamples = 8;
constexpr int kVotesNeeded = 5;
constexpr int kSearchLimit = 300;

constexpr size_t kGrid = LagCorrelator::kGrid;

void initWindow(LagWindow& window, size_t capacity, uint32_t sampleRate) {
    window.highPass.setHighPass(kLowestHz, sampleRate);
    window.lowPass.setLowPass(kHighestHz, sampleRate);
    window.memory.assign(capacity, 0.0f);
}

// A length of zero, or one beyond the memory allotted at initialisation, leaves the window as it
// is. Otherwise the old samples are cleared, since they were laid out for another length.
void resizeWindow(LagWindow& window, float ms, uint32_t sampleRate) {
    const size_t length = aec_samples_in(ms, sampleRate);
    if (ms == 0 || length > window.memory.size())
        return;
    window.length = length;
    std::ranges::fill(window.memory, 0.0f);
}

void append(AecStage2State& state, LagWindow& window, const float* in, size_t n) {
    if (state.live[STAGE2_BAND_LIMIT] != 0) {
        window.highPass.process(state.scratch.data(), in, n);
        window.lowPass.process(state.scratch.data(), state.scratch.data(), n);
        in = state.scratch.data();
    }
    // The newest samples stay at the end: with a length of 1000 and 64 new samples, the old ones
    // move down by 64 and the new ones start at 936. If the block fills the whole window,
    // shift_left() moves nothing and returns the start, which is then the right place.
    const size_t taken = std::min(n, window.length);
    const auto samples = window.memory.begin();
    std::copy_n(in + n - taken, taken,
                std::shift_left(samples, samples + static_cast<ptrdiff_t>(window.length),
                                static_cast<ptrdiff_t>(taken)));
}

/// No correlation exceeds the geometric mean of the energies. The margin covers their rounding.
bool mayReach(float threshold, std::span<const float> pattern, std::span<const float> signal) {
    const auto norm = [](std::span<const float> x) {
        return std::sqrt(dsp_sum_of_squares(x.data(), x.size()));
    };
    // The norm of the whole reference window bounds every offset at once, so quiet input skips the
    // costly correlation. The threshold is an absolute value and thus depends on the signal level.
    return 1.01f * norm(pattern) * norm(signal) >= threshold;
}

/// Where in the reference window the start of the microphone window fits best, if well enough anywhere.
std::optional<size_t> bestOffset(AecStage2State& state, std::span<const float> microphone,
                                 std::span<const float> reference) {
    const size_t length = std::min(microphone.size(), state.correlationLength);
    // The caller has made sure that the microphone window is no longer than the reference, or this
    // would wrap around.
    const size_t offsets = reference.size() - length;
    const auto pattern = microphone.first(length - length % kGrid);
    const float threshold = state.live[STAGE2_THRESHOLD];
    if (offsets == 0 || !mayReach(threshold, pattern, reference))
        return std::nullopt;

    // Offsets that share a grid point share its correlation, and the first of them wins.
    const auto sums = state.correlator.correlate(reference, pattern, (offsets - 1) / kGrid + 1);
    size_t best = 0;
    float strongest = sums[0];
    // lagStep is at least 1, so the loop advances. The strict comparison keeps the smallest offset
    // among equals.
    for (size_t offset = state.lagStep; offset < offsets; offset += state.lagStep) {
        if (sums[offset / kGrid] > strongest) {
            strongest = sums[offset / kGrid];
            best = offset;
        }
    }
    return strongest >= threshold ? std::optional(best) : std::nullopt;
}

/// Returns the candidate that the vote went to; null if it only weakened another.
const LagCandidate* vote(AecStage2State& state, int lag) {
    auto& candidates = state.candidates;
    // A match adds a vote but does not move the candidate, so its lag stays that of the first
    // vote.
    auto chosen = std::ranges::find_if(candidates, [=](const LagCandidate& candidate) {
        return candidate.votes > 0 && std::abs(candidate.lag - lag) <= kSameLagSamples;
    });
    if (chosen != candidates.end()) {
        ++chosen->votes;
        return &*chosen;
    }
    chosen = std::ranges::find(candidates, 0, &LagCandidate::votes);
    if (chosen == candidates.end()) {
        // With no free slot, the weakest candidate loses a vote, the last one among equals. From 2
        // votes it drops to 1 and stays; from 1 it drops to 0 and the new lag takes its slot.
        chosen = std::ranges::min_element(candidates.rbegin(), candidates.rend(), {}, &LagCandidate::votes)
                     .base() -
                 1;
        if (--chosen->votes > 0)
            return nullptr;
    }
    *chosen = {lag, 1};
    return &*chosen;
}

// Writing both copies keeps aec_stage2_apply_params() from seeing a change, which for the run
// state would reset the search, or from overwriting the value with an old one.
void publish(AecStage2State& state, aec_stage2_param param, float value) {
    state.live[param] = state.pending[param] = value;
}

void report(AecStage2State& state, float runState, const LagCandidate& candidate) {
    // A whole number of at least 1. With 48 samples per millisecond, a lag of 480 is reported as
    // 10 ms.
    const uint32_t samplesPerMs = std::max(aec_samples_in(1, state.sampleRate), 1u);
    publish(state, STAGE2_RUN_STATE, runState);
    publish(state, STAGE2_ESTIMATE_MS, static_cast<float>(candidate.lag) / static_cast<float>(samplesPerMs));
}

// Without a candidate of at least five votes, only the run state changes and the estimate stays as
// it was.
void endSearch(AecStage2State& state) {
    const LagCandidate& winner = *std::ranges::max_element(state.candidates, {}, &LagCandidate::votes);
    if (winner.votes >= kVotesNeeded)
        report(state, STAGE2_ENDED, winner);
    else
        publish(state, STAGE2_RUN_STATE, STAGE2_ENDED_EMPTY);
}

}  // namespace

void aec_stage2_init(AecStage2State& state, const core_config& format, const aec_stage2_config& config) {
    state.sampleRate = format.sampleRate;
    state.blockFrames = format.blockFrames;
    state.correlationLength =
        config.correlationLength > 0 ? config.correlationLength : kDefaultCorrelationLength;
    // At 48000 Hz and a factor of 2 this is 3 * 2 = 6. Rates below 16000 Hz give 0, which the
    // clamp raises to 1, and 64 bits keep a large factor from overflowing.
    const uint64_t lagStep = uint64_t{format.sampleRate / kRatePerLagStep} * std::max(config.stepFactor, 1u);
    state.lagStep =
        static_cast<size_t>(std::clamp<uint64_t>(lagStep, 1, uint64_t{config.referenceCapacity} + 1));
    initWindow(state.reference, config.referenceCapacity, format.sampleRate);
    initWindow(state.microphone, config.microphoneCapacity, format.sampleRate);
    state.correlator.reserve(config.referenceCapacity);
    state.pending[STAGE2_THRESHOLD] = kDefaultThreshold;
    state.pending[STAGE2_BAND_LIMIT] = 1;
    aec_stage2_reset(state);
}

core_status aec_stage2_set_param(AecStage2State& state, uint32_t index, float value) {
    // The estimate is an output, so its index and those beyond it are refused.
    if (index >= STAGE2_ESTIMATE_MS)
        return CORE_BAD_INDEX;
    const size_t highest = index == STAGE2_REFERENCE_MS    ? state.reference.memory.size()
                           : index == STAGE2_MICROPHONE_MS ? state.microphone.memory.size()
                                                           : 1;
    return store_param(state.pending[index], value, {0, static_cast<float>(highest)});
}

void aec_stage2_apply_params(AecStage2State& state) {
    const auto before = std::exchange(state.live, state.pending);
    const auto changed = [&](aec_stage2_param param) { return before[param] != state.live[param]; };
    // The reset runs before the windows are resized, and only a changed value has an effect:
    // setting the run state that is already live does not restart the search.
    if (changed(STAGE2_RUN_STATE))
        aec_stage2_reset(state);
    if (changed(STAGE2_REFERENCE_MS))
        resizeWindow(state.reference, state.live[STAGE2_REFERENCE_MS], state.sampleRate);
    if (changed(STAGE2_MICROPHONE_MS))
        resizeWindow(state.microphone, state.live[STAGE2_MICROPHONE_MS], state.sampleRate);
}

void aec_stage2_reset(AecStage2State& state) {
    // A run state that reports a result cannot outlive the votes behind it, so it goes back to
    // off. Off and searching are kept, which lets a newly set search begin from here.
    for (float* runState : {&state.live[STAGE2_RUN_STATE], &state.pending[STAGE2_RUN_STATE]}) {
        if (!param_range{STAGE2_OFF, STAGE2_SEARCHING}.contains(*runState))
            *runState = STAGE2_OFF;
    }
    publish(state, STAGE2_ESTIMATE_MS, kNoLag);
    state.candidates = {};
    state.searches = 0;
    state.lagsToSkip = kFirstLagsSkipped;
    state.reported = false;
    std::ranges::fill(state.reference.memory, 0.0f);
    std::ranges::fill(state.microphone.memory, 0.0f);
}

// Continues with the votes and the count so far, since publish() hides the change from the next
// block. `reported` stays set too, so after a find the search can only finish through endSearch().
void aec_stage2_resume(AecStage2State& state) { publish(state, STAGE2_RUN_STATE, STAGE2_SEARCHING); }

bool aec_stage2_correlate(AecStage2State& state, std::span<const float> microphone,
                          std::span<const float> reference) {
    if (microphone.size() > reference.size() || reference.size() > state.reference.memory.size())
        return false;
    const std::optional<size_t> offset = bestOffset(state, microphone, reference);
    if (!offset)
        return false;
    // Only lags that were found count here. Sub-blocks too quiet to give one do not use up the
    // skips.
    if (state.lagsToSkip > 0) {
        --state.lagsToSkip;
        return false;
    }
    // The windows end together, so the microphone window starts at reference.size() -
    // microphone.size() on the reference's scale. With sizes of 4000 and 1000, a fit at offset
    // 2500 means that the microphone is 500 samples late. The lag is negative if the fit lies
    // beyond that start.
    const int lag = static_cast<int>(reference.size() - microphone.size()) - static_cast<int>(*offset);
    const LagCandidate* const candidate = vote(state, lag);
    if (candidate && candidate->votes >= kVotesNeeded && !state.reported) {
        state.reported = true;
        report(state, STAGE2_FOUND, *candidate);
        return true;
    }
    if (++state.searches >= kSearchLimit)
        endSearch(state);
    return false;
}

void aec_stage2_process(AecStage2State& state, const band_table& io) {
    aec_stage2_apply_params(state);
    // The run state is tested before each sub-block, so a result that takes it below searching
    // ends the work in the middle of a block.
    for (size_t done = 0; done < state.blockFrames && state.live[STAGE2_RUN_STATE] >= STAGE2_SEARCHING;) {
        const size_t n = std::min(state.blockFrames - done, AecStage2State::kSubBlock);
        append(state, state.microphone, io.in[0] + done, n);
        append(state, state.reference, io.inAux[0] + done, n);
        aec_stage2_correlate(state, state.microphone.samples(), state.reference.samples());
        done += n;
    }
}

}  // namespace qvapo
