#include "Host/Playback.h"

#include <algorithm>

#include "Host/Error.h"
#include "Module/Keys/EchoKeys.h"

namespace qvapo::host {
namespace {

/// A change reaches the modules in the second call after it.
constexpr uint32_t kCallsUntilApplied = 2;

}  // namespace

Playback::Playback(const std::filesystem::path& path)
    : file_(path), format_(file_.format()), speakers_(format_.sampleRate, std::max(format_.channels, 2u)) {}

/// The canceller opens its stream on a thread of its own. If the run went on meanwhile, how much of the
/// file it missed would be a matter of chance.
void Playback::awaitCanceller(const engine::Endpoint& capture) {
    const PropVariant value = capture.store(engine::storeOf(PKEY_QV_AEC_1)).read(PKEY_QV_AEC_1);
    if (!valueOf<bool>(value).value_or(false)) {
        callsSwitchedOn_ = 0;
    } else if (captureFrames_ == 0 || callsSwitchedOn_++ == kCallsUntilApplied) {
        listening_ = speakers_.awaitListener();
        if (!listening_)
            fail("--loopback: echo cancellation is switched on, but no module of this chain listens");
    }
}

void Playback::accompany(const engine::Endpoint& capture, uint32_t callFrames, uint32_t captureRate) {
    if (!listening_)
        awaitCanceller(capture);
    captureFrames_ += callFrames;
    const auto frames =
        static_cast<size_t>(captureFrames_ * format_.sampleRate / captureRate - playedFrames_);
    playedFrames_ += frames;

    samples_.resize(frames * format_.channels);
    file_.read(samples_);
    if (format_.channels == 1) {
        samples_.resize(2 * frames);
        for (size_t i = samples_.size(); i-- > 0;)
            samples_[i] = samples_[i / 2];
    }
    if (listening_ && !speakers_.play(samples_))
        fail("--loopback: the echo canceller has stopped taking its reference");
}

}  // namespace qvapo::host
