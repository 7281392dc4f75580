// Delays and sizes that change while the stream runs, through a container: every channel takes the change
// at the same sample, and no line plays again what it held before.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <sstream>

#include "Effects/VoiceCapture/EchoSettings.h"
#include "Module/Keys/EqDynamicsKeys.h"
#include "Support/Chain/RecordedReference.h"
#include "Support/SpeakerEqFile.h"
#include "Support/TempFolder.h"

namespace qvapo::test {
namespace {

constexpr double kLeastCorrelation = 0.5;
/// How much further back than the longest delay old audio is looked for.
constexpr double kReplaySearchSeconds = 0.1;
/// As in the channel check: the onset of a filter's response lies within a few samples of its input.
constexpr double kLagToleranceSeconds = 1e-4;
constexpr uint32_t kMarkerSeed = 7100;

/// The delay by which the output heard in [at, at + window) follows `input`: the shortest lag, up to
/// `longest`, at which their correlation reaches half its peak. None where, at the peak, their normalised
/// correlation is below kLeastCorrelation (silence, or audio that is not this input's).
std::optional<size_t> delayHeard(Samples output, Samples input, size_t at, size_t window, size_t longest) {
    const size_t from = at - std::min(at, longest);
    const std::vector<double> strength =
        crossCorrelation(input.subspan(from, at - from + window), output.subspan(at, window), at - from);
    const auto magnitude = [](double value) { return std::abs(value); };
    const size_t peak = std::ranges::max_element(strength, {}, magnitude) - strength.begin();
    const size_t delay = at - from - peak;
    if (!(std::abs(correlation(output.subspan(at, window), input.subspan(at - delay, window))) >=
          kLeastCorrelation))
        return std::nullopt;
    for (size_t lag = strength.size(); lag-- > peak;) {  // from the shortest delay on
        if (std::abs(strength[lag]) >= 0.5 * std::abs(strength[peak]))
            return at - from - lag;
    }
    return delay;
}

struct Expected {
    uint32_t rate;
    size_t window;        ///< frames: short, so that a change shows by itself; long, so that noise correlates
    size_t longestDelay;  ///< frames, before or after the change: the longest lag that a channel may show
    size_t finalDelay;    ///< frames, once the change has settled
};

/// In every window of `output` from `fromFrame` on, each channel that can be heard follows its own
/// input by the same delay, never longer than the longest that the stream had; at the end by the final one.
testing::AssertionResult everyChannelKeepsInStep(const Audio& output, const Audio& inputs, size_t fromFrame,
                                                 const Expected& expected) {
    const size_t window = expected.window;
    const double tolerance = kLagToleranceSeconds * expected.rate;
    const auto longest = expected.longestDelay + static_cast<size_t>(kReplaySearchSeconds * expected.rate);
    const auto delaysAt = [&](size_t at) {
        std::vector<size_t> delays;
        for (size_t c = 0; c < output.size(); ++c) {
            if (const auto delay = delayHeard(output[c], inputs[c], at, window, longest))
                delays.push_back(*delay);
        }
        return delays;
    };

    // Each run of windows in which some channel is out of step, or plays old audio, is one fault.
    std::ostringstream faults;
    size_t runStart = 0, runEnd = 0, runSpread = 0, runLatest = 0;
    const auto endRun = [&] {
        if (runEnd > runStart)
            faults << "\n  frames " << runStart << " to " << runEnd << " ("
                   << (runEnd - runStart) * 1000.0 / expected.rate << " ms): channels up to " << runSpread
                   << " samples apart, the latest " << runLatest << " samples behind";
        runStart = runEnd = runSpread = runLatest = 0;
    };
    for (size_t at = fromFrame; at + window <= output[0].size(); at += window) {
        const std::vector<size_t> delays = delaysAt(at);
        if (delays.empty())
            continue;
        const auto [earliest, latest] = std::ranges::minmax(delays);
        if (latest - earliest <= tolerance && latest <= expected.longestDelay + tolerance) {
            endRun();
            continue;
        }
        if (runEnd != at)
            endRun();
        if (runEnd == 0)
            runStart = at;
        runEnd = at + window;
        runSpread = std::max(runSpread, latest - earliest);
        runLatest = std::max(runLatest, latest);
    }
    endRun();

    const std::vector<size_t> settled = delaysAt(output[0].size() - window);
    const bool settledRight = !settled.empty() && std::ranges::all_of(settled, [&](size_t delay) {
        return std::abs(double(delay) - double(expected.finalDelay)) <= tolerance;
    });
    if (faults.str().empty() && settledRight)
        return testing::AssertionSuccess();
    testing::AssertionResult failure = testing::AssertionFailure();
    failure << "out of step or replaying:" << faults.str();
    if (!settledRight)
        failure << "\n  not settled at a delay of " << expected.finalDelay;
    return failure;
}

/// Each channel's own noise, so that a channel's delay is measured against its own input alone.
Audio markers(size_t channels, size_t frames, double amplitude = 0.1) {
    return noiseAudio(channels, frames, amplitude, kMarkerSeed);
}

/// The input in pieces, with a change before each piece after the first.
Audio processInPieces(Chain& chain, const Audio& input, const std::vector<size_t>& changesAt,
                      const std::function<void(size_t)>& change) {
    Audio output(input.size());
    size_t from = 0;
    for (size_t piece = 0; piece <= changesAt.size(); ++piece) {
        const size_t to = piece < changesAt.size() ? changesAt[piece] : input[0].size();
        Audio part;
        for (const Signal& channel : input)
            part.push_back(slice(channel, from, to - from));
        const Audio out = chain.process(part);
        for (size_t c = 0; c < out.size(); ++c)
            output[c] = joined(output[c], out[c]);
        if (piece < changesAt.size())
            change(piece);
        from = to;
    }
    return output;
}

class ChangeWhileRunning : public testing::Test {
protected:
    /// A speaker-equaliser file whose responses only delay.
    std::wstring flatSpeakerEq(size_t fftSize) {
        return folder_
            .write(std::to_string(++files_), "speakereq\n" + responseBlock(48000, fftSize, {{1.0f}}))
            .wstring();
    }

private:
    TempFolder folder_;
    int files_ = 0;
};

// The search moves the capture delay from 100 ms to 3.5 ms: the microphones that the canceller passes by
// take it at the same sample as those that it cancels, three quarters of a frame later through its core.
TEST_F(ChangeWhileRunning, TheEchoCancellersMicrophonesFollowAMovedCaptureDelayTogether) {
    constexpr uint32_t rate = 16000;
    constexpr size_t kFrameDelay = 768, kLead = 56;  // the microphones hear the echo 3.5 ms early
    const size_t frames = 3 * rate / 2;
    const Signal played = gaussianNoise(frames, 0.1, 1);
    const Audio own = markers(4, frames, 0.05);
    Audio microphones;
    for (const Signal& marker : own)
        microphones.push_back(
            mixed(marker, scaled(slice(joined(played, Signal(kLead)), kLead, frames), 0.25)));

    const auto recording = std::make_shared<Recording>();
    Chain chain({EFXNODE_ORIM_AEC}, layout(kMaskQuad, rate), linearOnly({{kAecCaptureDelayKey, 100.0f}}),
                withReference(recording));
    recording->audio = {delayed(played, chain.containerDelay())};
    const Audio output = chain.process(microphones);
    const size_t held = kFrameDelay + chain.containerDelay();
    EXPECT_TRUE(everyChannelKeepsInStep(output, own, 0, {rate, 256, 1600 + held, kLead + held}));
}

// 512 bins delay every speaker by 512 samples, 256 bins by 128: shrunk and grown again while running,
// the speakers after the front pair go with the pair and play nothing that they held for another size.
// New responses of the same size then change nothing in time.
TEST_F(ChangeWhileRunning, EverySpeakerOfTheSpeakerEqTakesANewSizeTogetherWithoutReplaying) {
    constexpr uint32_t rate = 48000;
    const auto key = QVPKEY_ORIM_SpeakerEQ_TuningFile.at<std::wstring>(0);
    for (const uint32_t mask : {kMask7Point1, kMask5Point1}) {
        const auto channels = static_cast<size_t>(std::popcount(mask));
        Chain chain({EFXNODE_ORIM_SPEAKEREQ}, layout(mask, rate), {{PKEY_QV_SpeakerEQ_1, true}});
        const size_t shrinkAt = rate / 4, growAt = shrinkAt + rate / 20, reloadAt = growAt + rate / 20;
        const Audio input = markers(channels, reloadAt + rate / 20);
        const std::vector<std::wstring> files{flatSpeakerEq(512), flatSpeakerEq(1024), flatSpeakerEq(1024)};
        const Audio output = processInPieces(chain, input, {shrinkAt, growAt, reloadAt},
                                             [&](size_t change) { chain.set(key, files[change]); });
        const size_t delay = 512 + chain.containerDelay();
        EXPECT_TRUE(everyChannelKeepsInStep(output, input, shrinkAt - rate / 50, {rate, 256, delay, delay}))
            << std::hex << mask;
    }
}

}  // namespace
}  // namespace qvapo::test
