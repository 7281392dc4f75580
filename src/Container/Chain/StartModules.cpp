#include "Container/Chain/StartModules.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "DSP/Primitives/Kernels.h"
#include "Module/BaseEfxMod.h"

namespace qvapo {
namespace {

/// Serves the chain's pulls from the engine's input. While the engine calls with multiples of the
/// chain's frame count, the chain reads the engine's own buffer; after the first call that is none,
/// all input goes through a ring. Samples are moved as bytes of their format's width, since AC-3
/// samples are narrower than floats. Here the engine's samples enter the chain, so a float that is not
/// finite goes on as 0 and one beyond the bound as the bound; the ring keeps what the engine gave, and
/// every pull cleans what it copies.
class CStartModBase : public ComDerived<CBaseAPOEfxMod, IAPOStartMod> {
public:
    HRESULT SetSourceModule(IAPOEfxMod*) override { return E_FAIL; }

    HRESULT SetBufferFrames(uint32_t frames) override {
        bufferFrames_ = frames;
        return S_OK;
    }

    HRESULT PushInput(uint32_t frames, const float* input) override {
        if (ring_.empty())
            return E_FAIL;
        rebuffering_ = rebuffering_ || frames % frameCount_ != 0;
        const auto* bytes = reinterpret_cast<const std::byte*>(input);
        if (!rebuffering_) {
            direct_ = {bytes, frames};
            return S_OK;
        }
        forEachRun(writeFrame_, ringSource_.frames, frames, [&](uint32_t at, uint32_t done, uint32_t count) {
            std::copy_n(bytes + bytesIn(done), bytesIn(count), ring_.data() + bytesIn(at));
        });
        return S_OK;
    }

    HRESULT Process(uint32_t frames, EfxBuffer& buffer) override {
        auto* output = reinterpret_cast<std::byte*>(buffer.data[0]);
        return deliver(frames, buffer, [&](const std::byte* run, uint32_t done, uint32_t count) {
            // The engine may process in place, so that the two are the same memory. An AC-3 stream is a
            // bit stream, which passes as it is.
            if (inFormat_.isAc3)
                std::memmove(output + bytesIn(done), run, bytesIn(count));
            else
                dsp_copy_bounded(reinterpret_cast<float*>(output + bytesIn(done)),
                                 reinterpret_cast<const float*>(run), size_t{count} * inFormat_.channelCount);
        });
    }

protected:
    explicit CStartModBase(Formats formats = Formats::Any) : ComDerived({.formats = formats}) {}

    /// Calls copy(interleaved frames, frames done, frames) for each unbroken run of the next frames.
    template <class Copy>
    HRESULT deliver(uint32_t frames, EfxBuffer& buffer, Copy copy) {
        Source& source = rebuffering_ ? ringSource_ : direct_;
        if (source.frames == 0)
            return E_FAIL;
        buffer.frames += frames;
        // A rate converter pulls unevenly. Where it would overtake the writer it gets silence in addition,
        // which leaves it that much in hand from then on.
        if (rebuffering_ && (writeFrame_ + source.frames - source.readFrame) % source.frames < frames) {
            silence(buffer, outFormat_, frames);
            return S_OK;
        }
        forEachRun(source.readFrame, source.frames, frames, [&](uint32_t at, uint32_t done, uint32_t count) {
            copy(source.bytes + bytesIn(at), done, count);
        });
        return S_OK;
    }

private:
    struct Source {
        const std::byte* bytes = nullptr;
        uint32_t frames = 0;
        uint32_t readFrame = 0;
    };

    HRESULT prepare() override {
        // The chain pulls whole blocks, so it runs up to a block ahead of what has been pushed.
        writeFrame_ = std::max(bufferFrames_, frameCount_);
        const uint32_t frames = 2 * std::max(writeFrame_, inFormat_.sampleRate);
        ring_.assign(bytesIn(frames), std::byte{0});
        ringSource_ = {ring_.data(), frames};
        return S_OK;
    }

    void release() override {
        ring_ = std::vector<std::byte>();
        direct_ = ringSource_ = {};
    }

    size_t bytesIn(uint32_t frames) const { return size_t{frames} * inFormat_.bytesPerFrame(); }

    /// Moves `position` on by `frames` around a circle, with visit(position, frames done, frames) per run.
    template <class Visit>
    static void forEachRun(uint32_t& position, uint32_t length, uint32_t frames, Visit visit) {
        for (uint32_t done = 0; done < frames;) {
            const uint32_t count = std::min(frames - done, length - position);
            visit(position, done, count);
            position = (position + count) % length;
            done += count;
        }
    }

    std::vector<std::byte> ring_;
    Source direct_;
    Source ringSource_;
    uint32_t writeFrame_ = 0;
    uint32_t bufferFrames_ = 0;
    bool rebuffering_ = false;  ///< once set it stays, also over a relock
};

class CStartModPassthru final : public CStartModBase {
public:
    CStartModPassthru() : CStartModBase(Formats::Interleaved) {}

    HRESULT SetFormats(EfxFormat in, EfxFormat out) override {
        return in.interleaved ? CStartModBase::SetFormats(in, out) : E_FAIL;
    }
};

class CStartModDeinterleave final : public CStartModBase {
public:
    /// Channels of their own hold floats, so an AC-3 stream stays interleaved.
    HRESULT SetFormats(EfxFormat in, EfxFormat out) override {
        const bool floatsPerChannel = out.interleaved || !out.isAc3;
        return in.interleaved && floatsPerChannel && compatibleFormats(in, out) ? storeFormats(in, out)
                                                                                : E_FAIL;
    }
    HRESULT GetSupportedInputFormats(EfxFormat proposed, FormatList& list) override {
        return listInterleaved(MaskList::Plain, proposed, list);
    }
    HRESULT GetSupportedOutputFormats(EfxFormat proposed, FormatList& list) override {
        return listEitherForm(MaskList::Plain, proposed, list);
    }

    HRESULT Process(uint32_t frames, EfxBuffer& buffer) override {
        if (outFormat_.interleaved)
            return CStartModBase::Process(frames, buffer);
        // Without a mask, the speakers are whichever ones the modules downstream have settled on.
        const ChannelList channels(buffer, outFormat_.channelMask != 0 ? outFormat_.channelMask : ~0u);
        // Per channel, samples are floats.
        return deliver(frames, buffer, [&](const std::byte* run, uint32_t done, uint32_t count) {
            deinterleaveBounded(channels, done, reinterpret_cast<const float*>(run), inFormat_.channelCount,
                                count);
        });
    }
};

}  // namespace

ComPtr<IAPOStartMod> CreateStartModule(uint32_t id) {
    switch (id) {
        case 0: return makeCom<CStartModPassthru>();
        case 1: return makeCom<CStartModDeinterleave>();
        default: return nullptr;
    }
}

}  // namespace qvapo
