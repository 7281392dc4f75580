// One sample at the largest magnitude that a chain takes in is a click that the stream has to forget. Most
// effects forget it within their filters' and look-aheads' lengths; one that remembers levels, such as a
// leveller or a gate, forgets it as its level memory lets go. A leveller that holds its gain through steady
// sound, or a phase vocoder, never forgets it, and is held to what it leaves: a cut, or the short-time level.
// An echo canceller may learn an echo path from it, which it keeps for as long as the microphone hears no
// echo to unlearn it against; once the loudspeakers fall silent that path echoes nothing, and the row is
// held to forgetting the rest.

#include <cmath>
#include <cstdio>
#include <iomanip>
#include <optional>
#include <sstream>

#include "Conformance/Checks.h"
#include "DSP/Primitives/Kernels.h"
#include "Support/Meters.h"

namespace qvapo::test {
namespace {

using testing::AssertionFailure;
using testing::AssertionResult;
using testing::AssertionSuccess;

constexpr double kClickAtSeconds = 1.0;

/// How long any row may take to come back, and one that remembers levels.
constexpr double kForgetsSeconds = 3.0;
constexpr double kForgetsLevelsSeconds = 30.0;

/// After the allowance, the run goes on this long, so that a row that comes back only at its end, or comes
/// back and strays again, shows.
constexpr double kStaysSeconds = 1.0;

/// Back means that from then on no output sample is further than this from the run without the click. It
/// is read per sample, against full scale, and not as the level of the difference over a window: what is
/// left of a click is most often a click, which a window would dilute by its length (27 dB at 10 ms and
/// 48 kHz), while on a noise-like difference the peak reads about 10 dB above its level and so errs on
/// the strict side.
constexpr double kBackWithinDb = -60;

/// The row's interleaved output with the first sample of its first channel at 1 s replaced by `click`,
/// or as it is.
Signal playWith(const Row& row, Audio input, std::optional<float> click) {
    RowChain chain(row);
    if (click)
        input[0].at(static_cast<size_t>(kClickAtSeconds * row.formats.input.sampleRate)) = *click;
    return interleave(chain->process(input));
}

/// The seconds from the click until `heard` stays within `tolerance` of `clean`; 0 if it never strays.
double secondsToComeBack(const Row& row, const Signal& heard, const Signal& clean, double tolerance) {
    size_t strayedUntil = 0;  // one past the last sample that strays
    for (size_t i = 0; i < heard.size(); ++i)
        if (!(std::abs(double{heard[i]} - clean[i]) <= tolerance))  // NaN strays too
            strayedUntil = i + 1;
    if (strayedUntil == 0)
        return 0.0;
    const size_t frames = (strayedUntil + row.formats.output.channels - 1) / row.formats.output.channels;
    return static_cast<double>(frames) / row.formats.output.sampleRate - kClickAtSeconds;
}

/// What comes back is compared over the last part of the run.
constexpr double kLastSeconds = 1.0;

/// The held gain is read against the run without the click over the last second. The other levellers of
/// a chain are still following that cut there with their own time constants, so the rest is only this
/// far below the run's peak.
constexpr double kHeldGainRestDb = -26;
/// A cut, then, of no more than the deepest that a leveller's curve gives: one that mutes the stream for
/// good is no level kept.
constexpr double kHeldGainMostDb = 0.1;
constexpr double kHeldGainLeastDb = -35;

/// The short-time level of a phase vocoder's output, in windows of this length where the run without the
/// click is above the floor, comes back within the tolerance.
constexpr double kLevelWindowSeconds = 0.05;
constexpr double kLevelFloorDb = -40;
constexpr double kLevelToleranceDb = 1;

Audio lastSeconds(const Row& row, const Signal& interleaved, double seconds) {
    const Audio audio = deinterleave(interleaved, row.formats.output.channels);
    const size_t frames = static_cast<size_t>(seconds * row.formats.output.sampleRate);
    Audio last;
    for (const Signal& channel : audio)
        last.push_back(slice(channel, channel.size() - frames, frames));
    return last;
}

AssertionResult holdsOnlyAGain(const Row& row, const Signal& heard, const Signal& clean) {
    const Audio h = lastSeconds(row, heard, kLastSeconds);
    const Audio c = lastSeconds(row, clean, kLastSeconds);
    for (size_t k = 0; k < h.size(); ++k) {
        double across = 0, power = 0;
        for (size_t i = 0; i < h[k].size(); ++i) {
            across += double{h[k][i]} * c[k][i];
            power += double{c[k][i]} * c[k][i];
        }
        const double gain = power > 0 ? across / power : 1.0;
        double rest = 0;
        for (size_t i = 0; i < h[k].size(); ++i)
            rest = std::max(rest, std::abs(h[k][i] - gain * c[k][i]));
        const double gainDb = toDb(gain);
        const double restDb = toDb(rest / peak(c[k]));
        if (!(gainDb <= kHeldGainMostDb && gainDb >= kHeldGainLeastDb) || !(restDb <= kHeldGainRestDb))
            return AssertionFailure()
                   << "channel " << k << " holds no plain cut: " << gainDb << " dB, and the rest is "
                   << restDb << " dB against the peak of the run without the click";
    }
    return AssertionSuccess();
}

AssertionResult levelComesBack(const Row& row, const Signal& heard, const Signal& clean) {
    const Audio h = lastSeconds(row, heard, kLastSeconds);
    const Audio c = lastSeconds(row, clean, kLastSeconds);
    const size_t window = static_cast<size_t>(kLevelWindowSeconds * row.formats.output.sampleRate);
    for (size_t k = 0; k < h.size(); ++k) {
        for (size_t i = 0; i + window <= h[k].size(); i += window) {
            const double expected = rmsDb(slice(c[k], i, window));
            const double level = rmsDb(slice(h[k], i, window));
            if (expected > kLevelFloorDb && !(std::abs(level - expected) <= kLevelToleranceDb))
                return AssertionFailure()
                       << "channel " << k << " is at " << level << " dBFS, not " << expected << ", "
                       << kLastSeconds - static_cast<double>(i) / row.formats.output.sampleRate
                       << " s before the end";
        }
    }
    return AssertionSuccess();
}

/// For a row that keeps the echo path that its canceller learnt from the click, the loudspeakers fall
/// silent this long after it, in both runs.
constexpr double kLoudspeakersStopAfterSeconds = 0.5;

/// The loudspeakers of a row's cancellers silent from a moment of the stream on, while it lives.
class LoudspeakersStop {
public:
    LoudspeakersStop(const Row& row, double seconds) : recording_(*row.played) {
        recording_.silentFrom = seconds;
    }
    ~LoudspeakersStop() { recording_.silentFrom.reset(); }  // the row is shared with the other checks
    LoudspeakersStop(const LoudspeakersStop&) = delete;
    LoudspeakersStop& operator=(const LoudspeakersStop&) = delete;

private:
    Recording& recording_;
};

}  // namespace

AssertionResult comesBackAfterTheLargestSample(const Row& row) {
    if (row.formats.input.encoding != engine::Encoding::Float32)
        return AssertionSuccess();  // a bit stream has no samples to raise
    const double allowed = row.remembersLevels ? kForgetsLevelsSeconds : kForgetsSeconds;
    const Audio input = row.input(kClickAtSeconds + allowed + kStaysSeconds);
    std::optional<LoudspeakersStop> stop;
    if (row.keeps == Row::Keeps::EchoPath) {
        if (!row.played)
            return AssertionFailure() << "a row that keeps an echo path has no loudspeakers to silence";
        stop.emplace(row, kClickAtSeconds + kLoudspeakersStopAfterSeconds);
    }
    const Signal clean = playWith(row, input, std::nullopt);
    const Signal heard = playWith(row, input, kLargestSample);
    if (heard.size() != clean.size())
        return AssertionFailure() << "the two runs differ in length";
    const bool encoded = row.formats.output.encoding != engine::Encoding::Float32;
    const double tolerance = encoded ? 0.0 : fromDb(kBackWithinDb);  // a bit stream has to be the same
    const double seconds = secondsToComeBack(row, heard, clean, tolerance);

    // For the table of how long each row takes.
    std::ostringstream text;
    text << seconds;
    testing::Test::RecordProperty("seconds_to_come_back", text.str());
    std::printf("seconds to come back: %s %.3f\n", row.name.c_str(), seconds);

    switch (row.keeps) {
        case Row::Keeps::Gain: return holdsOnlyAGain(row, heard, clean);
        case Row::Keeps::Phase: return levelComesBack(row, heard, clean);
        case Row::Keeps::EchoPath:  // with nothing played, what the path learnt echoes nothing
        case Row::Keeps::Nothing: break;
    }
    if (seconds > allowed)
        return AssertionFailure() << std::setprecision(3) << "away from the run without it until " << seconds
                                  << " s after a sample of " << kLargestSample << ", of a run that ends "
                                  << allowed + kStaysSeconds << " s after it; a row "
                                  << (row.remembersLevels ? "that remembers levels"
                                                          : "that remembers no level")
                                  << " has " << allowed << " s";
    return AssertionSuccess();
}

}  // namespace qvapo::test
