#pragma once

#include <bit>
#include <span>
#include <vector>

#include "DSP/LumoDSP/VoiceCapture/Asrc.h"

namespace qvapo {

/// One pointer per channel. A channel whose pointer is null or missing is skipped.
using AsrcInput = std::span<const float* const>;
using AsrcOutput = std::span<float* const>;

/// The speakers among the 18 positions of a channel mask.
constexpr uint32_t CountMaskChannels(uint32_t mask) { return std::popcount(mask & 0x3FFFFu); }

/// One hop of an AsrcChain: cuts the input into the blocks that its core needs and queues the output.
///
/// One thread at a time. Init() and Reserve() allocate; Process() only if the queue outgrows its reserve.
class AsrcStage {
public:
    AsrcStage() = default;
    AsrcStage(AsrcStage&&) = default;  // no copies: the core points into the stage's buffers
    AsrcStage& operator=(AsrcStage&&) = default;

    /// Takes at most 8 channels. The stage ignores its input from here until Init().
    void Configure(uint32_t channels, uint32_t channelMask, uint16_t bitsPerSample, uint32_t inputRate,
                   uint32_t outputRate);

    /// Starts afresh, with two silent blocks. What is queued stays, and is read first.
    void Init();

    /// Makes room for the output of `inputFrames` on top of `backlog` unread frames, and returns the sum.
    size_t Reserve(size_t inputFrames, size_t backlog);

    void Process(size_t frames, AsrcInput channels);

    size_t GetAvailable() const { return queues_[0].size(); }

    /// False, with nothing changed, if fewer frames are available.
    bool Read(size_t frames, AsrcOutput channels);

    /// Process() if `push` is set, then Read() into the same buffers.
    bool ProcessAndRead(bool push, size_t frames, AsrcOutput channels);

    /// The available frames where they lie, until the next change of the stage.
    std::array<const float*, kChannelPositions> queued() const;
    void discardQueued();

    // The steps of one block.
    uint32_t GetInputFramesNeeded() const { return wholeStep_ + (fraction_ + accumulator_ > 1.0f ? 1 : 0); }
    void WriteInput(AsrcInput channels, size_t offset, uint32_t frames);
    void QueueOutput();
    void AdvanceFraction();

    core_status SetParam(uint32_t index, float value) { return asrc_set_param(core_, index, value); }

    uint32_t GetInputRate() const { return inputRate_; }
    uint32_t GetOutputRate() const { return outputRate_; }
    uint32_t GetChannelCount() const { return channels_; }
    uint32_t channelMask() const { return channelMask_; }
    uint16_t bitsPerSample() const { return bitsPerSample_; }

private:
    uint32_t ringLength() const;
    void convertStagedBlock();

    uint32_t channels_ = 0;
    uint32_t channelMask_ = 0;
    uint16_t bitsPerSample_ = 0;
    uint32_t inputRate_ = 0;
    uint32_t outputRate_ = 0;
    uint32_t outputBlock_ = 0;

    // A block takes wholeStep_ input frames, and one more whenever the fractions add up to it.
    uint32_t wholeStep_ = 0;
    float fraction_ = 0;
    float accumulator_ = 0;

    AsrcState core_;
    std::vector<float> memory_;  ///< empty until Init(); holds the buffers of the next two
    band_table io_;              ///< rings in, one block out
    ChannelSet staging_{};
    uint32_t stagingFill_ = 0;
    std::array<std::vector<float>, kChannelPositions> queues_;
};

}  // namespace qvapo
