#include "Effects/VoiceCapture/Aec/AECRefEfxMod.h"

#include "Effects/VoiceCapture/Aec/AecReferenceFifo.h"
#include "Module/Keys/EchoKeys.h"

namespace qvapo {
namespace {

/// Without memory for the queue, the playback still goes on.
template <class Change>
void changeFifo(Change change) {
    guarded([&] {
        change(AecReferenceFifo::GetInstance());
        return S_OK;
    });
}

}  // namespace

CAECRefEfxMod::CAECRefEfxMod() : CSettingsEfxMod({}) { bindEnable(PKEY_QV_AEC_1, true); }

HRESULT CAECRefEfxMod::SetFormats(EfxFormat in, EfxFormat out) {
    const HRESULT result = CSettingsEfxMod::SetFormats(in, out);
    if (SUCCEEDED(result))
        changeFifo([&](auto& fifo) {
            fifo.Configure(in.channelCount, in.channelMask, in.bitsPerSample, in.sampleRate);
        });
    return result;
}

void CAECRefEfxMod::start() {
    changeFifo([](auto& fifo) { fifo.Start(); });
}

void CAECRefEfxMod::release() {
    changeFifo([](auto& fifo) { fifo.Stop(); });
}

HRESULT CAECRefEfxMod::Process(uint32_t frames, EfxBuffer& buffer) {
    const HRESULT result = pull(frames, buffer);
    if (FAILED(result) || inFormat_.isAc3)
        return result;
    AecReferenceFifo& fifo = AecReferenceFifo::GetInstance();
    const ChannelList channels(buffer);
    const HRESULT written = inFormat_.interleaved
                                ? fifo.WriteInterleaved(buffer.data[0], inFormat_.channelCount, frames)
                                : fifo.WritePlanar({channels.begin(), channels.size()}, frames);
    return FAILED(written) ? written : result;
}

}  // namespace qvapo
