#pragma once

#include "DSP/Primitives/SampleRingBuffer.h"
#include "Module/BaseEfxMod.h"

namespace qvapo {

/// Lets a module with a fixed block run in a chain of any frame count. It queues the input, hands the inner
/// module one block at a time and queues the result, at the price of one block of delay, which is not
/// reported as latency. If the frame count is a multiple of the block, it only forwards.
///
/// The inner module gets the formats, the states and the properties, but no logger, node id or Lock().
class CBufferingMod final : public CBaseAPOEfxMod {
public:
    ~CBufferingMod() override;

    /// Before the module joins a chain.
    void SetInnerModule(ComPtr<IAPOEfxMod> inner) { inner_ = std::move(inner); }

    HRESULT Initialize(IAPOPropertyMgr* properties) override;
    HRESULT SetSourceModule(IAPOEfxMod* upstream) override;
    uint32_t GetOutputPlaneRate() override;
    /// The rate of the audio in the main planes that the upstream module delivers, which the inner module
    /// is told it gets.
    uint32_t GetInputPlaneRate();
    HRESULT SetFormats(EfxFormat in, EfxFormat out) override;
    HRESULT GetSupportedInputFormats(EfxFormat proposed, FormatList& list) override;
    HRESULT GetSupportedOutputFormats(EfxFormat proposed, FormatList& list) override;
    HRESULT SetFrameCount(uint32_t frames) override;
    HRESULT SetState(ModuleState request) override;
    HRESULT Process(uint32_t frames, EfxBuffer& buffer) override;

    HRESULT ApplyPendingChanges() override { return inner_ ? inner_->ApplyPendingChanges() : E_FAIL; }
    HRESULT Reset() override { return inner_ ? inner_->Reset() : S_OK; }
    uint32_t GetLatency() override { return inner_ ? inner_->GetLatency() : latency_; }
    ModuleState GetState() override { return inner_ ? inner_->GetState() : CBaseAPOEfxMod::GetState(); }
    bool ReportAudioEffect(std::vector<GUID>& ids) override {
        return inner_ && inner_->ReportAudioEffect(ids);
    }

private:
    /// A queue of frames. Interleaved audio is one lane, in which a frame is as many samples as it has
    /// channels; otherwise each channel is a lane.
    class FrameQueue {
    public:
        /// Empty and silent. False if there is no memory.
        bool reserve(uint32_t channels, bool interleaved, uint32_t capacityFrames);

        uint32_t fill() const { return static_cast<uint32_t>(ring_.GetReadableFrames()) / stride_; }
        uint32_t room() const { return static_cast<uint32_t>(ring_.GetFreeFrames()) / stride_; }

        /// Only right after reserve().
        void prefillSilence(uint32_t frames) { ring_.AdvanceWrite(samplesIn(frames)); }

        void push(const EfxBuffer& from, uint32_t frames);
        void pop(const EfxBuffer& to, uint32_t frames);

    private:
        int32_t samplesIn(uint32_t frames) const { return static_cast<int32_t>(frames * stride_); }

        CSampleRingBuffer ring_;
        uint32_t stride_ = 1;
    };

    HRESULT prepare() override { return AllocateBuffers(); }
    void release() override;

    HRESULT AllocateBuffers();
    HRESULT Reblock(uint32_t frames, EfxBuffer& buffer);
    HRESULT processWideInput(uint32_t frames, EfxBuffer& buffer);

    bool onlyForwards() const { return frameCount_ % innerBlock_ == 0; }
    bool hasWideInput() const { return inFormat_.channelCount > outFormat_.channelCount; }

    ComPtr<IAPOEfxMod> inner_;
    uint32_t innerBlock_ = 1;

    WorkBuffer wideInput_;  ///< for an input that the caller's buffer has no room for
    WorkBuffer block_;
    FrameQueue inputQueue_;
    FrameQueue outputQueue_;
};

}  // namespace qvapo
