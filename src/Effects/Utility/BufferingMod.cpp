#include "Effects/Utility/BufferingMod.h"

#include <algorithm>

namespace qvapo {
namespace {

/// The upstream of the inner module, whose input is in place when it is called: it answers for the rate
/// the audio that reaches the buffering module has.
class CBufferedSource final : public CBaseAPOEfxMod {
public:
    explicit CBufferedSource(CBufferingMod& owner) : owner_(owner) {}

    HRESULT Process(uint32_t, EfxBuffer&) override { return S_OK; }
    uint32_t GetOutputPlaneRate() override { return owner_.GetInputPlaneRate(); }

private:
    CBufferingMod& owner_;  ///< which holds the inner module, and so this
};

}  // namespace

// ---- The queue

bool CBufferingMod::FrameQueue::reserve(uint32_t channels, bool interleaved, uint32_t capacityFrames) {
    stride_ = interleaved ? std::max(channels, 1u) : 1;
    ring_.Resize(static_cast<uint16_t>(channels / stride_), capacityFrames * stride_);
    ring_.Clear();
    return ring_.capacity() != 0;
}

void CBufferingMod::FrameQueue::push(const EfxBuffer& from, uint32_t frames) {
    const ChannelList lanes(from);
    for (size_t lane = 0; lane < std::min<size_t>(lanes.size(), ring_.channels()); ++lane) {
        ring_.SelectChannel(static_cast<uint16_t>(lane));
        const auto [first, second] = ring_.GetWriteSpans(samplesIn(frames));
        std::copy_n(lanes[lane], first.size(), first.begin());
        std::copy_n(lanes[lane] + first.size(), second.size(), second.begin());
    }
    ring_.AdvanceWrite(samplesIn(frames));
}

void CBufferingMod::FrameQueue::pop(const EfxBuffer& to, uint32_t frames) {
    const ChannelList lanes(to);
    for (size_t lane = 0; lane < std::min<size_t>(lanes.size(), ring_.channels()); ++lane) {
        ring_.SelectChannel(static_cast<uint16_t>(lane));
        const auto [first, second] = ring_.GetReadSpans(samplesIn(frames));
        std::ranges::copy(second, std::ranges::copy(first, lanes[lane]).out);
    }
    ring_.AdvanceRead(samplesIn(frames));
}

// ---- The life cycle

CBufferingMod::~CBufferingMod() {
    if (inner_)
        inner_->Uninitialize();
}

HRESULT CBufferingMod::Initialize(IAPOPropertyMgr* properties) {
    return inner_ ? inner_->Initialize(properties) : E_FAIL;
}

HRESULT CBufferingMod::SetSourceModule(IAPOEfxMod* upstream) {
    if (inner_)
        inner_->SetSourceModule(makeCom<CBufferedSource>(*this).get());
    return CBaseAPOEfxMod::SetSourceModule(upstream);
}

uint32_t CBufferingMod::GetInputPlaneRate() {
    return upstream_ ? upstream_->GetOutputPlaneRate() : inFormat_.sampleRate;
}

uint32_t CBufferingMod::GetOutputPlaneRate() {
    return inner_ ? inner_->GetOutputPlaneRate() : CBaseAPOEfxMod::GetOutputPlaneRate();
}

HRESULT CBufferingMod::GetSupportedInputFormats(EfxFormat proposed, FormatList& list) {
    return inner_ && !proposed.isAc3 ? inner_->GetSupportedInputFormats(proposed, list) : E_FAIL;
}

HRESULT CBufferingMod::GetSupportedOutputFormats(EfxFormat proposed, FormatList& list) {
    return inner_ && !proposed.isAc3 ? inner_->GetSupportedOutputFormats(proposed, list) : E_FAIL;
}

HRESULT CBufferingMod::SetFormats(EfxFormat in, EfxFormat out) {
    if (!inner_)
        return E_FAIL;
    if (const HRESULT result = inner_->SetFormats(in, out); FAILED(result))
        return result;
    if (inner_->GetBlockSize() == 0)
        return E_FAIL;
    innerBlock_ = inner_->GetBlockSize();
    return inner_->GetFormats(inFormat_, outFormat_);
}

HRESULT CBufferingMod::SetFrameCount(uint32_t frames) {
    if (inner_ && inner_->GetBlockSize() != 0)
        inner_->SetFrameCount(innerBlock_);
    return CBaseAPOEfxMod::SetFrameCount(frames);
}

HRESULT CBufferingMod::SetState(ModuleState request) {
    const HRESULT innerResult = inner_ ? inner_->SetState(request) : S_OK;
    const HRESULT ownResult = CBaseAPOEfxMod::SetState(request);
    return FAILED(ownResult) ? ownResult : innerResult;
}

HRESULT CBufferingMod::AllocateBuffers() {
    if (hasWideInput())
        wideInput_ = WorkBuffer(inFormat_, {.frames = frameCount_});
    if (onlyForwards())
        return S_OK;

    block_ = WorkBuffer(outFormat_.channelCount > inFormat_.channelCount ? outFormat_ : inFormat_,
                        {.frames = innerBlock_});
    const uint32_t capacity = innerBlock_ + frameCount_;
    if (!inputQueue_.reserve(inFormat_.channelCount, inFormat_.interleaved, capacity) ||
        !outputQueue_.reserve(outFormat_.channelCount, inFormat_.interleaved, capacity)) {
        release();
        return E_OUTOFMEMORY;
    }
    // The two queues always hold one block between calls, so every call finds its frames.
    inputQueue_.prefillSilence(innerBlock_);
    return S_OK;
}

void CBufferingMod::release() {
    wideInput_ = {};
    block_ = {};
    inputQueue_ = FrameQueue();
    outputQueue_ = FrameQueue();
}

// ---- Processing

HRESULT CBufferingMod::Process(uint32_t frames, EfxBuffer& buffer) {
    if (!inner_)
        return E_FAIL;
    if (hasWideInput())
        return processWideInput(frames, buffer);
    return pull(frames, buffer) == S_OK ? Reblock(frames, buffer) : E_FAIL;
}

HRESULT CBufferingMod::processWideInput(uint32_t frames, EfxBuffer& buffer) {
    wideInput_.clear();
    EfxBuffer& wide = wideInput_.descriptor();
    if (pullInto(wideInput_, frames, buffer) != S_OK || Reblock(frames, wide) != S_OK)
        return E_FAIL;

    const uint32_t stride = outFormat_.interleaved ? outFormat_.channelCount : 1;
    uint32_t copied = 0;
    for (size_t slot = 0; slot < kSpeakerSlots && copied < outFormat_.channelCount; ++slot) {
        if (wide.data[slot] && buffer.data[slot]) {
            std::copy_n(wide.data[slot], frames * stride, buffer.data[slot]);
            copied += stride;
        }
    }
    buffer.frames = wide.frames;
    return S_OK;
}

HRESULT CBufferingMod::Reblock(uint32_t frames, EfxBuffer& buffer) {
    if (onlyForwards())
        return inner_->Process(frames, buffer) == S_OK ? S_OK : E_FAIL;
    if (frames > frameCount_ || frames > inputQueue_.room())
        return E_FAIL;

    inputQueue_.push(buffer, frames);
    block_.clear();
    EfxBuffer& block = block_.descriptor();
    while (inputQueue_.fill() >= innerBlock_ && outputQueue_.room() >= innerBlock_) {
        inputQueue_.pop(block, innerBlock_);
        block.frames = innerBlock_;
        const HRESULT result = inner_->Process(innerBlock_, block);
        if (result != S_OK)
            return E_FAIL;
        outputQueue_.push(block, innerBlock_);
    }
    if (outputQueue_.fill() >= frames)
        outputQueue_.pop(buffer, frames);
    return S_OK;
}

}  // namespace qvapo
