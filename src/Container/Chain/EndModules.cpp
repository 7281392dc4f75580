#include "Container/Chain/EndModules.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "Module/BaseEfxMod.h"

namespace qvapo {
namespace {

/// Pulls the chain one frame count at a time. While the engine calls with multiples of it, the chain
/// writes into the engine's own buffer; after the first call that is none, it writes into a block here,
/// and what the engine does not take is left over for its next call.
class CEndModBase : public ComDerived<CBaseAPOEfxMod, IAPOEndMod> {
public:
    HRESULT SetSinkModule(IAPOEfxMod*) override { return E_FAIL; }

    HRESULT PullOutput(uint32_t frames, float* output) override {
        if (block_.capacity() == 0)
            return E_FAIL;
        ++pulls_;
        rebuffering_ = rebuffering_ || frames % frameCount_ != 0;
        if (rebuffering_ || !inFormat_.interleaved)
            pullThroughBlock(frames, output);
        else
            pullDirectly(frames, output);
        return S_OK;
    }

protected:
    explicit CEndModBase(Formats formats = Formats::Any) : ComDerived({.formats = formats}) {}

private:
    HRESULT prepare() override {
        block_ = WorkBuffer(CopyFormatFillMask(inFormat_, outFormat_), {.frames = frameCount_});
        leftover_ = 0;
        return S_OK;
    }

    void release() override { block_ = {}; }

    /// AC-3 samples are narrower than floats, so frames are counted off in bytes.
    float* frameAt(float* interleaved, uint32_t frame) const {
        return reinterpret_cast<float*>(reinterpret_cast<std::byte*>(interleaved) + bytesIn(frame));
    }
    size_t bytesIn(uint32_t frames) const { return size_t{frames} * inFormat_.bytesPerFrame(); }

    void pullChain(EfxBuffer& buffer) {
        buffer.status = pulls_;
        buffer.frames = 0;
        pull(frameCount_, buffer);
    }

    void pullDirectly(uint32_t frames, float* output) {
        for (uint32_t done = 0; done < frames; done += frameCount_) {
            EfxBuffer buffer = MapChannelBuffers(inFormat_, frameAt(output, done), {.frames = frameCount_});
            pullChain(buffer);
        }
    }

    void pullThroughBlock(uint32_t frames, float* output) {
        for (uint32_t done = 0; done < frames;) {
            const uint32_t ready = leftover_ > 0 ? leftover_ : refillBlock();
            const uint32_t count = std::min(frames - done, ready);
            copyFromBlock(frameAt(output, done), count);
            done += count;
            // A block that came short gives its silent rest only if it ends the call.
            leftover_ = done < frames ? 0 : leftover_ - count;
        }
    }

    /// Returns the frames that the chain delivered.
    uint32_t refillBlock() {
        EfxBuffer& buffer = block_.descriptor();
        block_.clear();  // some modules add into their output
        pullChain(buffer);
        leftover_ = frameCount_;
        if (inFormat_.interleaved)
            return frameCount_;  // an encoder does not count what it delivers
        if (buffer.frames > 0)
            return std::min(buffer.frames, frameCount_);
        block_.clear();  // a pull that brings nothing is a block of silence; asking again might never end
        return frameCount_;
    }

    void copyFromBlock(float* output, uint32_t frames) {
        const uint32_t first = frameCount_ - leftover_;
        if (inFormat_.interleaved)
            std::memcpy(output, frameAt(block_.samples().data(), first), bytesIn(frames));
        else
            interleaveChannels(output, inFormat_.channelCount, ChannelList(block_.descriptor()), first,
                               frames);
    }

    WorkBuffer block_;
    uint32_t leftover_ = 0;  ///< frames at the end of the block that the engine has yet to take
    uint32_t pulls_ = 0;
    bool rebuffering_ = false;  ///< once set it stays, also over a relock
};

class CEndModPassthru final : public CEndModBase {
public:
    CEndModPassthru() : CEndModBase(Formats::Interleaved) {}

    HRESULT SetFormats(EfxFormat in, EfxFormat out) override {
        return out.interleaved ? CEndModBase::SetFormats(in, out) : E_FAIL;
    }

    HRESULT Process(uint32_t frames, EfxBuffer& buffer) override {
        pull(frames, buffer);
        return S_OK;
    }
};

class CEndModInterleave final : public CEndModBase {
public:
    /// Channels of their own hold floats, so an AC-3 stream stays interleaved.
    HRESULT SetFormats(EfxFormat in, EfxFormat out) override {
        const bool floatsPerChannel = in.interleaved || !in.isAc3;
        return out.interleaved && floatsPerChannel && compatibleFormats(in, out) ? storeFormats(in, out)
                                                                                 : E_FAIL;
    }
    HRESULT GetSupportedInputFormats(EfxFormat proposed, FormatList& list) override {
        return listEitherForm(MaskList::Plain, proposed, list);
    }
    HRESULT GetSupportedOutputFormats(EfxFormat proposed, FormatList& list) override {
        return listInterleaved(MaskList::Plain, proposed, list);
    }

    HRESULT Process(uint32_t frames, EfxBuffer& buffer) override { return pull(frames, buffer); }
};

}  // namespace

ComPtr<IAPOEndMod> CreateEndModule(uint32_t id) {
    switch (id) {
        case 0: return makeCom<CEndModPassthru>();
        case 1: return makeCom<CEndModInterleave>();
        default: return nullptr;
    }
}

}  // namespace qvapo
