/*
 * Cuts a stream into blocks of slightly varying length, each of which yields a fixed number of
 * output frames. Process() gathers input in the staging buffers; when a block is complete,
 * convertStagedBlock() writes it to the core's ring, runs the core and appends the result to the
 * queues that Read() empties. The channels share one fill level and one ring position, and the
 * queues in use keep equal lengths. Configure() comes first, then Init().
 */
#include "DSP/LumoDSP/VoiceCapture/AsrcStage.h"

#include <algorithm>

namespace qvapo {
namespace {

constexpr uint32_t kShortBlock = 64;
constexpr uint32_t kLongBlock = 128;  // for output rates above 48 kHz
constexpr uint32_t kRingMargin = 30;
constexpr uint32_t kRaisingRingLength = 414;

template <class Sample>
Sample* channelOf(std::span<Sample* const> channels, size_t index) {
    return index < channels.size() ? channels[index] : nullptr;
}

}  // namespace

void AsrcStage::Configure(uint32_t channels, uint32_t channelMask, uint16_t bitsPerSample, uint32_t inputRate,
                          uint32_t outputRate) {
    channels_ = std::min<uint32_t>(channels, kChannelPositions);
    channelMask_ = channelMask;
    bitsPerSample_ = bitsPerSample;
    inputRate_ = inputRate;
    outputRate_ = outputRate;
    outputBlock_ = outputRate > 48000 ? kLongBlock : kShortBlock;

    // From 44100 to 48000 Hz a block takes 64 * 44100 / 48000 = 58.8 input frames, a whole step of
    // 58 and a fraction of 0.8.
    const float step =
        static_cast<float>(outputBlock_) * static_cast<float>(inputRate) / static_cast<float>(outputRate);
    wholeStep_ = static_cast<uint32_t>(step);
    fraction_ = step - static_cast<float>(wholeStep_);

    // The empty memory is what makes Process() ignore its input.
    memory_.clear();
    // A channel that is added gets silence for the frames already queued, because GetAvailable()
    // looks at the first queue only.
    for (size_t c = 0; c < queues_.size(); ++c)
        queues_[c].resize(c < channels_ ? GetAvailable() : 0);
}

// Room for the block that is being read and for the one that arrives meanwhile.
uint32_t AsrcStage::ringLength() const {
    if (inputRate_ < outputRate_)
        return kRaisingRingLength;
    // The ratio is rounded up: 48000 to 44100 counts as 2 and gives 2 * 2 * 64 + 30 = 286.
    return (inputRate_ + outputRate_ - 1) / outputRate_ * 2 * outputBlock_ + kRingMargin;
}

void AsrcStage::Init() {
    if (channels_ == 0)
        return;
    accumulator_ = 0;
    stagingFill_ = 0;

    // The core has all eight channels, so that its channel count stays a free parameter.
    const uint32_t length = ringLength();
    // Each channel has its ring, its output block and its staging buffer in a row, the last with
    // room for the longer block. Moving the stage hands over the vector's storage, so pointers
    // into it stay valid.
    const size_t perChannel = size_t{length} + outputBlock_ + wholeStep_ + 1;
    memory_.assign(kChannelPositions * perChannel, 0.0f);
    AsrcParams params{.channels = static_cast<int32_t>(channels_)};
    for (size_t c = 0; c < kChannelPositions; ++c) {
        io_.in[c] = &memory_[c * perChannel];
        io_.out[c] = io_.in[c] + length;
        staging_[c] = io_.out[c] + outputBlock_;
        params.rings[c] = {.start = io_.in[c], .length = length};
    }

    core_ = {};
    asrc_init(core_, {.sampleRate = outputRate_, .blockFrames = outputBlock_}, params);
    asrc_set_param(core_, ASRC_MODE, ASRC_MODE_ADAPTIVE);
}

size_t AsrcStage::Reserve(size_t inputFrames, size_t backlog) {
    // Up to wholeStep_ frames may be staged already, hence the extra block. At a whole step of 58,
    // a push of 480 frames completes at most 480 / 58 + 1 = 9 blocks, or 576 frames.
    const size_t frames = backlog + (inputFrames / wholeStep_ + 1) * outputBlock_;
    for (size_t c = 0; c < channels_; ++c)
        queues_[c].reserve(frames);
    return frames;
}

void AsrcStage::Process(size_t frames, AsrcInput channels) {
    if (memory_.empty())
        return;
    for (size_t consumed = 0; consumed < frames;) {
        const uint32_t needed = GetInputFramesNeeded();
        const auto run = static_cast<uint32_t>(std::min<size_t>(frames - consumed, needed - stagingFill_));
        for (size_t c = 0; c < channels_; ++c) {
            if (const float* source = channelOf(channels, c))
                std::copy_n(source + consumed, run, staging_[c] + stagingFill_);
        }
        consumed += run;
        stagingFill_ += run;
        if (stagingFill_ == needed)
            convertStagedBlock();
    }
}

void AsrcStage::convertStagedBlock() {
    // The fill level is the block's length until the core has run, so it is cleared last. The
    // fraction moves on only here, which keeps the needed length constant while a block fills up.
    WriteInput(staging_, 0, stagingFill_);
    core_.inputCount = static_cast<int32_t>(stagingFill_);
    asrc_process(core_, io_);
    QueueOutput();
    AdvanceFraction();
    stagingFill_ = 0;
}

void AsrcStage::WriteInput(AsrcInput channels, size_t offset, uint32_t frames) {
    AsrcRing& ring = core_.write;
    while (frames > 0) {
        // Splits the copy at the end of the ring: from position 400 of 414, 58 frames go in as 14
        // and 44.
        const uint32_t run = std::min(frames, ring.length - ring.position);
        for (size_t c = 0; c < channels_; ++c) {
            if (const float* source = channelOf(channels, c))
                std::copy_n(source + offset, run, io_.in[c] + ring.position);
        }
        ring.advance(run);
        offset += run;
        frames -= run;
    }
}

void AsrcStage::QueueOutput() {
    for (size_t c = 0; c < channels_; ++c)
        queues_[c].insert(queues_[c].end(), io_.out[c], io_.out[c] + outputBlock_);
}

void AsrcStage::AdvanceFraction() {
    // A fraction of 0.8 makes the first blocks 58, 59, 59 and 59 frames long. The test below has
    // to match the one in GetInputFramesNeeded().
    accumulator_ += fraction_;
    if (accumulator_ > 1.0f)
        accumulator_ -= 1.0f;
}

bool AsrcStage::Read(size_t frames, AsrcOutput channels) {
    if (GetAvailable() < frames)
        return false;
    for (size_t c = 0; c < channels_; ++c) {
        std::vector<float>& queue = queues_[c];
        if (float* target = channelOf(channels, c))
            std::copy_n(queue.begin(), frames, target);
        // Skipped channels lose their frames too, or the queues would drift apart.
        queue.erase(queue.begin(), queue.begin() + static_cast<ptrdiff_t>(frames));
    }
    return true;
}

bool AsrcStage::ProcessAndRead(bool push, size_t frames, AsrcOutput channels) {
    if (push)
        Process(frames, channels);
    return Read(frames, channels);
}

std::array<const float*, kChannelPositions> AsrcStage::queued() const {
    std::array<const float*, kChannelPositions> channels{};
    for (size_t c = 0; c < channels_; ++c)
        channels[c] = queues_[c].data();
    return channels;
}

void AsrcStage::discardQueued() {
    // Clearing keeps the capacity, so what Reserve() set aside still holds.
    for (std::vector<float>& queue : queues_)
        queue.clear();
}

}  // namespace qvapo
