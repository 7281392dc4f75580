/*
 * Lets an external upmixer write the output from a separate input buffer. Initialisation creates
 * the upmixer and settles whether it is used; locking then prepares the buffer and tells it both
 * formats, and only after that can blocks be handed over. With any other choice a block is just
 * pulled through.
 */
#include "Effects/Spatial/DTSNeoPCEfxMod.h"

#include "DSP/Primitives/Kernels.h"
#include "Module/Keys/SpatialKeys.h"

namespace qvapo {
namespace {

constexpr uint64_t kLatencyFrames = 32;
constexpr uint64_t kTicksPerSecond = 10'000'000;

UNCOMPRESSEDAUDIOFORMAT describe(const EfxFormat& format) {
    return describeFloatStream(format.sampleRate, format.channelCount, format.channelMask);
}

}  // namespace

CDTSNeoPCEfxMod::CDTSNeoPCEfxMod() : CSettingsEfxMod({}) { watch(PKEY_QV_DTSNeoPC_1); }

HRESULT CDTSNeoPCEfxMod::SetChainParam(void* initData) {
    initData_ = initData;
    return S_OK;
}

HRESULT CDTSNeoPCEfxMod::LinkNode(void* value, uint32_t nodeId) {
    return nodeId == kUpmixerNode ? upmixer_.Create(value, value != nullptr) : CoClassInterface::kUnavailable;
}

HRESULT CDTSNeoPCEfxMod::initialize() {
    upmixer_.Create(initData_, FALSE);  // one that is not installed is no failure
    const auto wanted = static_cast<HandOff>(read(PKEY_QV_DTSNeoPC_1, 0));
    // A choice counts only if its object was created; otherwise the hand-off keeps its value and
    // the property has no effect.
    if ((wanted == HandOff::HostedApo && hostedApo_.isCreated()) ||
        (wanted == HandOff::Upmixer && upmixer_.isCreated()))
        handOff_ = wanted;
    return S_OK;
}

uint32_t CDTSNeoPCEfxMod::GetLatency() {
    const uint32_t rate = inFormat_.sampleRate;
    const bool delays = handOff_ == HandOff::Upmixer && rate != 0;
    // In units of 100 ns, rounded to the nearest by adding half the rate: 32 frames at 48000 Hz
    // are 6666.67 units, reported as 6667.
    latency_ = delays ? static_cast<uint32_t>((kLatencyFrames * kTicksPerSecond + rate / 2) / rate) : 0;
    return latency_;
}

HRESULT CDTSNeoPCEfxMod::reserve() {
    if (handOff_ == HandOff::Upmixer)
        input_ = WorkBuffer(CopyFormatFillMask(inFormat_, outFormat_), {.frames = frameCount_});
    return S_OK;
}

void CDTSNeoPCEfxMod::start() { upmixer_.SetFormats(describe(inFormat_), describe(outFormat_)); }

HRESULT CDTSNeoPCEfxMod::Process(uint32_t frames, EfxBuffer& buffer) {
    if (handOff_ != HandOff::Upmixer)
        return pull(frames, buffer);
    const HRESULT result = pullInto(input_, frames, buffer);
    if (SUCCEEDED(result)) {
        // The upmixer is not ours: what it hands back enters the chain here.
        upmixer_.Process(input_.samples().data(), buffer.data[0], frames);
        // Source and destination are the same, so nothing moves; the pass is there for the
        // bounding.
        dsp_copy_bounded(buffer.data[0], buffer.data[0], size_t{frames} * outFormat_.channelCount);
    }
    return result;
}

}  // namespace qvapo
