#include "Effects/EqDynamics/OrimLimiterEfxMod.h"

#include <algorithm>
#include <limits>

#include "DSP/Primitives/ChannelLayout.h"
#include "Module/Keys/EqDynamicsKeys.h"

namespace qvapo {
namespace {

constexpr RateRange kRates{16000, 192000};

}  // namespace

COrimLimiterEfxMod::COrimLimiterEfxMod()
    : CLookAheadEfxMod({.blockSize = 128, .formats = Formats::Proposed}) {
    bindEnable(QVPKEY_ORIM_Limiter_Enable, true);
    bindSpeakerMode();
}

HRESULT COrimLimiterEfxMod::initialize() {
    const float seconds = read(PKEY_QV_OrimLimiter_2, 0.0f);
    activeSeconds_ = seconds > 0.0f ? seconds : 0.0f;
    return S_OK;
}

HRESULT COrimLimiterEfxMod::reserve() {
    core_ = {};
    return S_OK;
}

void COrimLimiterEfxMod::configure() {
    const core_config config = coreConfig(inFormat_.sampleRate);
    // The channels take their positions by the stream's layout, which no speaker mode changes, so that
    // each keeps its own delay line; the core's layout, which follows the mode, picks those it limits.
    layoutId_ = config.inLayout;
    peak_limiter_init(core_, config);
}

void COrimLimiterEfxMod::start() {
    const double blocks =
        static_cast<float>(inFormat_.sampleRate) * activeSeconds_ / static_cast<float>(blockSize_);
    remainingBlocks_ = static_cast<uint32_t>(std::min<double>(blocks, std::numeric_limits<uint32_t>::max()));
}

bool COrimLimiterEfxMod::isProcessing() const {
    return active() && mayProcess(kRates) && (activeSeconds_ == 0.0f || remainingBlocks_ > 0);
}

void COrimLimiterEfxMod::processBlock(std::span<float* const> channels) {
    // The layout's positions take the channels in turn; the other positions take the channels left over,
    // which the core delays as much as those it limits.
    const dsp_channel_layout& layout = *dsp_get_channel_layout(layoutId_);
    band_table io;
    size_t next = 0;
    for (const bool inLayout : {true, false}) {
        for (size_t p = 0; p < kChannelPositions && next < channels.size(); ++p) {
            if (layout.hasSlot(p) == inLayout)
                io.in[p] = io.out[p] = channels[next++];
        }
    }
    peak_limiter_process(core_, io);
    if (remainingBlocks_ > 0)
        --remainingBlocks_;
}

}  // namespace qvapo
