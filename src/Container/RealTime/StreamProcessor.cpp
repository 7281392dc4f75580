#include "Container/RealTime/StreamProcessor.h"

#include <algorithm>
#include <cstring>

#include "Platform/RealTime.h"

namespace qvapo {
namespace {

constexpr HNSTIME kTicksPerSecond = 10'000'000;

/// A call shorter than this goes through the chain whole; a longer one is cut into processing blocks.
uint32_t shortestCutCall(const BlockPlan& blocks) { return 2 * blocks.processingFrames; }

/// Where the engine processes in place and the frames grow, the first blocks of output would overwrite
/// input that is still to be read. Moved to the end of the buffer, the input stays ahead of the output.
QVAPO_RT_CODE const float* clearOfOutput(const float* input, size_t inputBytes, std::byte* output,
                                         size_t outputBytes) {
    if (static_cast<const void*>(input) != output || outputBytes <= inputBytes)
        return input;
    return static_cast<const float*>(std::memmove(output + outputBytes - inputBytes, input, inputBytes));
}

}  // namespace

bool inDirectMode(CPropertyMgr& properties) {
    BOOL direct = FALSE;
    BOOL havraDirect = FALSE;
    properties.GetDirectMode(&direct, FALSE);
    properties.GetHavraDirectMode(&havraDirect, FALSE);
    return direct || havraDirect;
}

void StreamProcessor::prepare(const StreamSetup& setup) {
    crossFade_ = CrossFade(setup.crossFadeFrames, setup.input, setup.output, shortestCutCall(setup.blocks));
    silence_ = InitialSilence(setup.silenceFrames, setup.output);
    setup_ = setup;
    updatePending_ = true;  // modules take new values while they are locked, such as the speaker masks
}

HNSTIME StreamProcessor::bufferingLatency() const {
    const uint32_t rate = setup_.input.sampleRate;
    return rate == 0 ? 0 : setup_.blocks.prefillFrames * kTicksPerSecond / rate;
}

QVAPO_RT_CODE bool StreamProcessor::passesBy() const {
    return setup_.bypass || (sameFormat(setup_.input, setup_.output) && inDirectMode(properties_));
}

QVAPO_RT_CODE void StreamProcessor::ApplyPendingModuleChanges() {
    if (updatePending_)
        chain_.applyPendingChanges();
    updatePending_ = updateRequested_.exchange(false);
}

QVAPO_RT_CODE void StreamProcessor::process(const APO_CONNECTION_PROPERTY& input,
                                            APO_CONNECTION_PROPERTY& output) {
    ApplyPendingModuleChanges();
    if (input.u32BufferFlags != BUFFER_VALID && input.u32BufferFlags != BUFFER_SILENT)
        return;

    if (const uint32_t frames = input.u32ValidFrameCount; frames > 0) {
        auto* source = reinterpret_cast<float*>(input.pBuffer);
        auto* target = reinterpret_cast<std::byte*>(output.pBuffer);
        const size_t inputBytes = size_t{frames} * setup_.input.bytesPerFrame();
        const size_t outputBytes = size_t{frames} * setup_.output.bytesPerFrame();
        if (input.u32BufferFlags == BUFFER_SILENT)
            std::memset(source, 0, inputBytes);  // a silent buffer's contents are undefined
        if (passesBy())
            std::memmove(target, source, inputBytes);
        else
            render(clearOfOutput(source, inputBytes, target, outputBytes), target, frames);
    }
    output.u32ValidFrameCount = input.u32ValidFrameCount;
    output.u32BufferFlags = input.u32BufferFlags;
}

QVAPO_RT_CODE void StreamProcessor::render(const float* input, std::byte* output, uint32_t frames) {
    if (frames < shortestCutCall(setup_.blocks)) {
        renderPiece(input, output, frames);
        return;
    }
    // Without a prefill, whole blocks pass undelayed until an odd piece makes the chain start to buffer.
    // That piece goes first, so that the delay comes before the audio and not as a gap inside it.
    const uint32_t block = setup_.blocks.processingFrames;
    const bool oddPieceFirst = setup_.blocks.prefillFrames == 0;
    while (frames > 0) {
        const uint32_t piece =
            oddPieceFirst && frames % block != 0 ? frames % block : std::min(frames, block);
        ApplyPendingModuleChanges();
        renderPiece(input, output, piece);
        input += size_t{piece} * setup_.input.channelCount;
        output += size_t{piece} * setup_.output.bytesPerFrame();
        frames -= piece;
    }
}

QVAPO_RT_CODE void StreamProcessor::renderPiece(const float* input, std::byte* output, uint32_t frames) {
    auto* samples = reinterpret_cast<float*>(output);
    crossFade_.keepDry(input, frames);
    chain_.process(input, samples, frames);
    crossFade_.blend(samples, frames);
    silence_.mute(output, frames);
}

}  // namespace qvapo
