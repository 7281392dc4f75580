#pragma once

#include <array>
#include <span>
#include <vector>

#include "DSP/LumoDSP/VoiceCapture/Aec/LagCorrelator.h"
#include "DSP/LumoDSP/VoiceCapture/Butterworth4.h"
#include "DSP/Primitives/BandTable.h"
#include "DSP/Primitives/Core.h"

namespace qvapo {

enum aec_stage2_param : uint32_t {
    STAGE2_RUN_STATE,      ///< one of the values below; only the first two can be set
    STAGE2_THRESHOLD,      ///< the least correlation, as a plain sum of products, that counts as echo
    STAGE2_REFERENCE_MS,   ///< the windows. Their difference is the latest echo that can be found;
    STAGE2_MICROPHONE_MS,  ///< this one, less the correlation length, is the earliest
    STAGE2_BAND_LIMIT,     ///< a switch: compare only 200 to 3000 Hz
    STAGE2_ESTIMATE_MS,    ///< the result: how far the microphone lags the reference
    STAGE2_PARAM_COUNT
};

inline constexpr float STAGE2_OFF = 0;
inline constexpr float STAGE2_SEARCHING = 1;
inline constexpr float STAGE2_FOUND = 2;  ///< a first estimate; the search goes on
inline constexpr float STAGE2_ENDED_EMPTY = -1;
inline constexpr float STAGE2_ENDED = -3;  ///< with the estimate that had the most votes

/// A lag that no window holds.
inline constexpr int kNoLag = -10000;

/// A zero stands for the default.
struct aec_stage2_config {
    uint32_t referenceCapacity = 0;  ///< in samples: the longest windows that can be set
    uint32_t microphoneCapacity = 0;
    uint32_t correlationLength = 0;  ///< in samples; 2048 by default
    uint32_t stepFactor = 0;         ///< thins the lags out; 1 by default
};

/// The recent past of one signal, oldest sample first.
struct LagWindow {
    Butterworth4 highPass;
    Butterworth4 lowPass;
    std::vector<float> memory;
    size_t length = 0;

    std::span<const float> samples() const { return {memory.data(), length}; }
};

struct LagCandidate {
    int lag = kNoLag;  ///< in samples
    int votes = 0;
};

/// Finds how much later the loudspeaker signal reaches the microphone than the reference. Every 256
/// samples the lag of the strongest correlation casts a vote; five votes make a first estimate, and the
/// search ends after 300. Time in which nothing correlates does not count.
///
/// One thread at a time. Only aec_stage2_init() allocates.
struct AecStage2State {
    static constexpr size_t kSubBlock = 256;

    std::array<float, STAGE2_PARAM_COUNT> live{};
    std::array<float, STAGE2_PARAM_COUNT> pending{};
    uint32_t sampleRate = 0;
    size_t blockFrames = 0;
    size_t correlationLength = 0;
    size_t lagStep = 0;

    LagWindow reference;
    LagWindow microphone;
    std::array<float, kSubBlock> scratch{};
    LagCorrelator correlator;

    std::array<LagCandidate, 4> candidates;
    int searches = 0;
    int lagsToSkip = 0;
    bool reported = false;
};

/// Prepares a fresh state. It is off, and has no windows until their lengths are set.
void aec_stage2_init(AecStage2State& state, const core_config& format, const aec_stage2_config& config);

/// Takes effect with the next block. A change of the run state restarts the search.
core_status aec_stage2_set_param(AecStage2State& state, uint32_t index, float value);

/// Takes the pending parameters over now. A window longer than its capacity keeps its length.
void aec_stage2_apply_params(AecStage2State& state);

/// Forgets the signals and the votes.
void aec_stage2_reset(AecStage2State& state);

/// Acknowledges STAGE2_FOUND: back to searching, with the votes so far.
void aec_stage2_resume(AecStage2State& state);

/// One block of the microphone, `io.in[0]`, and of the reference, `io.inAux[0]`.
void aec_stage2_process(AecStage2State& state, const band_table& io);

/// One search and its vote. Returns whether that gave the first estimate. The reference window must be
/// at least as long as the microphone's, and within its capacity, or nothing is searched.
bool aec_stage2_correlate(AecStage2State& state, std::span<const float> microphone,
                          std::span<const float> reference);

}  // namespace qvapo
