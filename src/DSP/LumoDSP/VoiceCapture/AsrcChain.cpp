/*
 * Plans a conversion as a path of rates and runs one AsrcStage for each hop. A single Process()
 * call takes the input through all the stages, so finished frames wait in the last stage's queue
 * alone. Create() has to come first and then Reset(), as a configured stage drops its input until
 * its Init().
 */
#include "DSP/LumoDSP/VoiceCapture/AsrcChain.h"

#include "DSP/LumoDSP/VoiceCapture/AsrcRatePairs.h"

namespace qvapo {

std::vector<uint32_t> AsrcChain::FindRatePath(uint32_t inputRate, uint32_t outputRate) {
    const AsrcRatePair* pair = findAsrcRatePair(inputRate, outputRate);
    if (!pair)
        return {0};

    std::vector<uint32_t> path{inputRate};
    for (const uint32_t rate : {pair->via[0], pair->via[1], outputRate}) {
        if (rate == 0)
            continue;
        // No filter lowers a rate this far at once.
        if (path.back() >= kAsrcRatioLimit * rate)
            path.push_back(path.back() / 2);
        path.push_back(rate);
    }
    return path;
}

bool AsrcChain::Create(uint32_t channels, uint32_t channelMask, uint16_t bitsPerSample, uint32_t inputRate,
                       uint32_t outputRate) {
    const std::vector<uint32_t> path = FindRatePath(inputRate, outputRate);
    // An unknown pair comes back as {0}, a path without a hop. Equal rates, such as 48000 to
    // 48000, are a pair in the table and get a stage.
    if (path.size() < 2)
        return false;
    stages_.resize(path.size() - 1);
    for (size_t i = 0; i < stages_.size(); ++i)
        stages_[i].Configure(channels, channelMask, bitsPerSample, path[i], path[i + 1]);
    return true;
}

void AsrcChain::Reset() {
    for (AsrcStage& stage : stages_)
        stage.Init();
}

void AsrcChain::discardQueued() {
    for (AsrcStage& stage : stages_)
        stage.discardQueued();
}

void AsrcChain::Reserve(size_t pushFrames, size_t backlog) {
    // The most that one stage can put out is the largest push for the next. Only the last queue
    // builds up a backlog.
    for (AsrcStage& stage : stages_)
        pushFrames = stage.Reserve(pushFrames, &stage == &stages_.back() ? backlog : 0);
}

void AsrcChain::Process(size_t frames, AsrcInput channels) {
    if (stages_.empty())
        return;
    stages_.front().Process(frames, channels);
    for (size_t i = 1; i < stages_.size(); ++i) {
        AsrcStage& previous = stages_[i - 1];
        // queued() points into the previous stage's queue, so that is emptied only after the next
        // stage has taken everything.
        stages_[i].Process(previous.GetAvailable(), previous.queued());
        previous.discardQueued();
    }
}

bool AsrcChain::Read(size_t frames, AsrcOutput channels) {
    return !stages_.empty() && stages_.back().Read(frames, channels);
}

bool AsrcChain::ProcessAndRead(bool push, size_t frames, AsrcOutput channels) {
    if (push)
        Process(frames, channels);
    return Read(frames, channels);
}

void AsrcChain::SetParam(uint32_t index, float value) {
    for (AsrcStage& stage : stages_)
        stage.SetParam(index, value);
}

}  // namespace qvapo
