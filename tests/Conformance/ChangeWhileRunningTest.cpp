// Delays and sizes that change while the stream runs, through a container: every channel takes the change
// at the same sample, and no line plays again what it held before.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>

#include "Conformance/Checks.h"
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
/// A window is heard at the delay of most of it: after a gap or a skip within it, what it played may end
/// this much of a window before where its delay says.
constexpr double kReplayTolerance = 0.5;

struct Expected {
    uint32_t rate;
    size_t window;        ///< frames: short, so that a change shows by itself; long, so that noise correlates
    size_t longestDelay;  ///< frames, before or after the change: the longest lag that a channel may show
    size_t finalDelay;    ///< frames, once the change has settled
    /// Where a restart starts from silence, in frames of the output, and how long the silence lasts: its
    /// latency. The stream itself starts so, at frame 0.
    struct Restart {
        size_t at;
        size_t frames;
    };
    std::vector<Restart> restarts;
    /// The latency of one restart whose moment is not known, which may then come anywhere.
    size_t unplacedRestart = 0;
    size_t callFrames = 0;  ///< how late in the output a change between calls may show
};

/// In every window of `output` from `fromFrame` on, each channel follows its own input by the same delay,
/// never longer than the longest that the stream had, and never plays again input that it has played. A
/// channel may go unheard only in a restart's silence. At the end, every channel follows by the final delay.
testing::AssertionResult everyChannelKeepsInStep(const Audio& output, const Audio& inputs, size_t fromFrame,
                                                 const Expected& expected) {
    const size_t window = expected.window;
    const auto longest = expected.longestDelay + static_cast<size_t>(kReplaySearchSeconds * expected.rate);
    const LagSearch search{
        .longestLag = longest, .window = window, .onsetSearch = longest, .least = kLeastCorrelation};
    const auto delayOf = [&](size_t c, size_t at) { return lagAt(output[c], inputs[c], at, search); };

    // Each run of windows in which some channel is out of step, plays old audio or is unheard outside a
    // restart, is one fault.
    std::ostringstream faults;
    size_t runStart = 0, runEnd = 0, runSpread = 0, runLatest = 0, runUnheard = 0, runReplays = 0;
    const auto endRun = [&] {
        if (runEnd > runStart)
            faults << "\n  frames " << runStart << " to " << runEnd << " ("
                   << (runEnd - runStart) * 1000.0 / expected.rate << " ms): channels up to " << runSpread
                   << " samples apart, the latest " << runLatest << " samples behind, " << runUnheard
                   << " unheard, " << runReplays << " replaying";
        runStart = runEnd = runSpread = runLatest = runUnheard = runReplays = 0;
    };
    // A run of windows in which some channel is unheard may lie in a restart's silence: it begins by the
    // restart, give or take a window and a call, and lasts no longer than the latency and the two windows
    // that straddle its ends.
    size_t silentStart = 0, silentEnd = 0, unplacedSilences = 0;
    bool silentBefore = false, nearAPlacedRestart = false;
    const auto lasts = [&](size_t frames) { return silentEnd - silentStart <= frames + 2 * window; };
    const auto placedRestartAt = [&](size_t start) {
        return std::ranges::find_if(expected.restarts, [&](const Expected::Restart& restart) {
            return start + window >= restart.at && start <= restart.at + expected.callFrames + window;
        });
    };
    std::vector<double> playedUpTo(output.size(), -1e300);  // of each channel's input, the latest frame heard
    for (size_t at = fromFrame; at + window <= output[0].size(); at += window) {
        std::vector<Lag> delays;
        size_t unheard = 0, replays = 0;
        for (size_t c = 0; c < output.size(); ++c) {
            const auto delay = delayOf(c, at);
            if (!delay) {
                ++unheard;
                continue;
            }
            delays.push_back(*delay);
            const double from = double(at) - double(delay->samples);
            replays += from < playedUpTo[c] - kReplayTolerance * window;
            playedUpTo[c] = std::max(playedUpTo[c], from + double(window));
        }
        if (unheard > 0) {
            if (!silentBefore) {
                silentStart = at;
                nearAPlacedRestart = placedRestartAt(at) != expected.restarts.end();
                unplacedSilences += !nearAPlacedRestart;
            }
            silentEnd = at + window;
        }
        silentBefore = unheard > 0;
        const bool silenceAllowed =
            unheard == 0 || (nearAPlacedRestart ? lasts(placedRestartAt(silentStart)->frames)
                                                : expected.unplacedRestart > 0 && unplacedSilences <= 1 &&
                                                      lasts(expected.unplacedRestart));
        // Every channel here only delays, with no filter's rise to allow for, and every window is read alike,
        // at the shortest lag at which the correlation reaches half its peak: channels in step have one lag,
        // to the sample, across a change as well as before and after it. Only a window whose noise hides the
        // one tap of a delay keeps the grid of the reading. A channel further apart has taken the change at
        // another sample; a tolerance in time would let a few samples of that through at 48 kHz.
        const auto inStep = [&](const Lag& delay) {
            return delay.samples <= expected.longestDelay + delay.grid() &&
                   std::ranges::all_of(delays, [&](const Lag& other) { return isOneLag(delay, other); });
        };
        const auto [earliest, latest] = delays.empty()
                                            ? std::pair<size_t, size_t>{}
                                            : std::pair{std::ranges::min(delays, {}, &Lag::samples).samples,
                                                        std::ranges::max(delays, {}, &Lag::samples).samples};
        if (silenceAllowed && replays == 0 && std::ranges::all_of(delays, inStep)) {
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
        runUnheard = std::max(runUnheard, silenceAllowed ? 0 : unheard);
        runReplays = std::max(runReplays, replays);
    }
    endRun();

    size_t unsettled = 0;
    for (size_t c = 0; c < output.size(); ++c) {
        const auto delay = delayOf(c, output[0].size() - window);
        unsettled += !delay || std::abs(double(delay->samples) - double(expected.finalDelay)) > delay->grid();
    }
    if (faults.str().empty() && unsettled == 0)
        return testing::AssertionSuccess();
    testing::AssertionResult failure = testing::AssertionFailure();
    failure << "out of step, unheard or replaying:" << faults.str();
    if (unsettled > 0)
        failure << "\n  " << unsettled << " channels not heard at a delay of " << expected.finalDelay
                << " at the end";
    return failure;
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

struct EchoRow {
    ModuleId module;  ///< with the search, which moves the capture delay; or without, which holds it
    uint32_t rate;
    uint32_t callFrames;  ///< 0 for 10 ms
    float fromMs, toMs;   ///< the capture delay set, and where the microphones' lead on the echo takes it
};

std::ostream& operator<<(std::ostream& stream, const EchoRow& row) {
    return stream << static_cast<int>(row.module) << " at " << row.rate << " Hz in calls of "
                  << row.callFrames << ", from " << row.fromMs << " to " << row.toMs << " ms";
}

class EchoDelayWhileRunning : public testing::TestWithParam<EchoRow> {};

// The search finds the microphones hearing the echo early and moves the capture delay while running: the
// microphones that the canceller passes by take it at the same sample as those that it cancels, three
// quarters of a frame later through its core; the frame is 512 samples below 16 kHz and 1024 from there
// up. A longer delay first gives silence, also where the line already holds audio; a shorter one skips.
// Without the search, the delay set holds every microphone alike.
TEST_P(EchoDelayWhileRunning, EveryMicrophoneTakesTheCaptureDelayTogether) {
    const EchoRow& row = GetParam();
    const bool search = row.module == EFXNODE_ORIM_AEC;
    const auto samples = [&](float ms) { return static_cast<size_t>(std::lround(ms * row.rate / 1000)); };
    const size_t frameDelay = 3 * (row.rate < 16000 ? 512 : 1024) / 4, lead = samples(row.toMs);
    const size_t frames = search ? 3 * row.rate / 2 : row.rate / 2;
    const Signal played = gaussianNoise(frames, 0.1, 1);
    const Audio own = markerNoise(4, frames, 0.05);
    Audio microphones;
    for (const Signal& marker : own)
        microphones.push_back(mixed(marker, scaled(slice(joined(played, Signal(lead)), lead, frames), 0.25)));

    const auto recording = std::make_shared<Recording>();
    Chain chain({row.module}, layout(kMaskQuad, row.rate), linearOnly({{kAecCaptureDelayKey, row.fromMs}}),
                withReference(recording, {.callFrames = row.callFrames}));
    recording->audio = {delayed(played, chain.containerDelay())};
    const Audio output = chain.process(microphones);
    const size_t held = frameDelay + chain.containerDelay();
    const size_t from = samples(row.fromMs), to = search ? lead : from;
    Expected expected{row.rate, 256, std::max(from, to) + held, to + held, {{0, from + held}}};
    expected.callFrames = chain.callFrames();
    expected.unplacedRestart = to - std::min(from, to);
    // The delay changes between two of the canceller's blocks, which are whole windows long, and shows that
    // much later: there a window starts, and no window is heard half at one delay and half at the other.
    EXPECT_TRUE(everyChannelKeepsInStep(output, own, held % expected.window, expected));
}

std::vector<EchoRow> echoRows() {
    std::vector<EchoRow> rows;
    for (const ModuleId module : {EFXNODE_ORIM_AEC, EFXNODE_TOLVA_AEC})
        for (const uint32_t rate : {8000u, 16000u, 48000u})
            for (const uint32_t call : {0u, 700u})
                rows.push_back({module, rate, call, module == EFXNODE_ORIM_AEC ? 100.0f : 20.0f, 3.5f});
    rows.push_back({EFXNODE_ORIM_AEC, 16000, 0, 0.0f, 3.5f});
    rows.push_back({EFXNODE_ORIM_AEC, 16000, 700, 100.0f, 0.0f});
    rows.push_back({EFXNODE_ORIM_AEC, 48000, 700, 5.0f, 60.0f});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, EchoDelayWhileRunning, testing::ValuesIn(echoRows()));

class SpeakerEqSizeWhileRunning : public testing::TestWithParam<uint32_t> {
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

// 512 bins delay every speaker by 512 samples, 256 bins by 128: shrunk and grown again while running, the
// speakers after the front pair restart from silence with the pair and play nothing that they held for
// another size. New responses of the same size then change nothing in time: no channel goes unheard
// through that reload.
TEST_P(SpeakerEqSizeWhileRunning, EverySpeakerTakesANewSizeTogetherWithoutReplaying) {
    constexpr uint32_t rate = 48000;
    const uint32_t mask = GetParam();
    const auto key = QVPKEY_ORIM_SpeakerEQ_TuningFile.at<std::wstring>(0);
    const auto channels = static_cast<size_t>(std::popcount(mask));
    Chain chain({EFXNODE_ORIM_SPEAKEREQ}, layout(mask, rate), {{PKEY_QV_SpeakerEQ_1, true}});
    const size_t shrinkAt = rate / 4, growAt = shrinkAt + rate / 20, reloadAt = growAt + rate / 20;
    const Audio input = markerNoise(channels, reloadAt + rate / 20, 0.1);
    const std::vector<std::wstring> files{flatSpeakerEq(512), flatSpeakerEq(1024), flatSpeakerEq(1024)};
    const Audio output = processInPieces(chain, input, {shrinkAt, growAt, reloadAt},
                                         [&](size_t change) { chain.set(key, files[change]); });
    const size_t delay = 512 + chain.containerDelay();
    Expected expected{rate, 256, delay, delay, {{shrinkAt, 128}, {growAt, 512}}};
    expected.callFrames = chain.callFrames();
    EXPECT_TRUE(everyChannelKeepsInStep(output, input, shrinkAt - rate / 50, expected));
}

INSTANTIATE_TEST_SUITE_P(Layouts, SpeakerEqSizeWhileRunning, testing::Values(kMask7Point1, kMask5Point1));

}  // namespace
}  // namespace qvapo::test
