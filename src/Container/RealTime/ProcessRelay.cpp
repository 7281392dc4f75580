#include "Container/RealTime/ProcessRelay.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "Platform/RealTime.h"

namespace qvapo {
namespace {

constexpr uint32_t kScratchBytes = 4096;

UINT_PTR addressOf(const void* buffer) { return reinterpret_cast<UINT_PTR>(buffer); }

bool overlap(const void* a, size_t aBytes, const void* b, size_t bBytes) {
    return addressOf(a) < addressOf(b) + bBytes && addressOf(b) < addressOf(a) + aBytes;
}

}  // namespace

QVAPO_RT_CODE void ProcessRelay::process(APO_BUFFER_FLAGS flags, void* input, void* output,
                                         uint32_t frames) const {
    APO_CONNECTION_PROPERTY in{
        .pBuffer = addressOf(input), .u32ValidFrameCount = frames, .u32BufferFlags = flags};
    APO_CONNECTION_PROPERTY out{.pBuffer = addressOf(output)};
    APO_CONNECTION_PROPERTY* inputs[] = {&in};
    APO_CONNECTION_PROPERTY* outputs[] = {&out};
    inner_->APOProcess(1, inputs, 1, outputs);
}

QVAPO_RT_CODE HRESULT ProcessRelay::processSafely(void* input, void* output, uint32_t frames,
                                                  uint32_t inputFrameBytes, uint32_t outputFrameBytes) const {
    if (inPlace_ ||
        !overlap(input, size_t{frames} * inputFrameBytes, output, size_t{frames} * outputFrameBytes)) {
        process(input, output, frames);
        return S_OK;
    }
    if (inputFrameBytes == 0 || outputFrameBytes == 0)
        return E_INVALIDARG;
    if (outputFrameBytes > inputFrameBytes)
        return E_NOTIMPL;
    if (inputFrameBytes > kScratchBytes)
        return kFrameTooLarge;

    alignas(16) std::byte scratch[kScratchBytes];
    for (size_t done = 0; done < frames;) {
        const auto piece =
            static_cast<uint32_t>(std::min<size_t>(frames - done, kScratchBytes / inputFrameBytes));
        std::memcpy(scratch, static_cast<std::byte*>(input) + done * inputFrameBytes,
                    size_t{piece} * inputFrameBytes);
        process(scratch, static_cast<std::byte*>(output) + done * outputFrameBytes, piece);
        done += piece;
    }
    return S_OK;
}

}  // namespace qvapo
