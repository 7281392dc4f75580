// A sample that is not finite, in the engine's input or in what the loudspeakers play, counts as a 0: the
// stream plays on as if a 0 had been there, and goes neither silent nor astray.

#include <cmath>
#include <limits>
#include <sstream>

#include "Conformance/Checks.h"

namespace qvapo::test {
namespace {

using testing::AssertionFailure;
using testing::AssertionResult;
using testing::AssertionSuccess;

/// Where the bad sample goes, and how long the row plays on after it: long enough for a NaN that got in to
/// have filled every recursive filter, level detector and adaptive weight that it reaches.
constexpr double kBadAtSeconds = 1.0;
constexpr double kAfterSeconds = 1.0;

/// How far the run with the bad sample may stray from the run with a 0.
constexpr double kAlikeDb = -90;

enum class Place { Input, Reference };

/// For one run, the reference reaches the canceller through a real queue, as the loopback's worker hands it
/// on, with `value` in its first channel 1 s after the stream started. The recording is shared with the
/// other checks, which hear it exactly and unspoilt.
class SpoiltReference {
public:
    SpoiltReference(Recording& recording, float value) : recording_(recording) {
        recording_.throughQueue = true;
        recording_.spoilt = Recording::Spoilt{kBadAtSeconds, value};
        recording_.readsFromQueue = 0;
    }
    ~SpoiltReference() {
        recording_.throughQueue = false;
        recording_.spoilt.reset();
    }
    SpoiltReference(const SpoiltReference&) = delete;
    SpoiltReference& operator=(const SpoiltReference&) = delete;

private:
    Recording& recording_;
};

struct Run {
    Signal output;
    std::string fault;  ///< why the run shows nothing
};

/// The row's interleaved output with `value` at 1 s in the first channel of the input or of the reference.
Run playWith(const Row& row, Audio input, Place place, float value) {
    if (place == Place::Input) {
        RowChain chain(row);
        input[0].at(static_cast<size_t>(kBadAtSeconds * row.formats.input.sampleRate)) = value;
        return {interleave(chain->process(input))};
    }
    const SpoiltReference spoilt(*row.played, value);
    RowChain chain(row);
    Run run{interleave(chain->process(input))};
    if (row.played->rate == 0)
        run.fault = "the canceller never set the reference's rate";
    else if (row.played->readsFromQueue == 0)
        run.fault = "the queue never gave the canceller a block";
    return run;
}

/// What differs between the two runs; empty if nothing does by more than -90 dBFS.
std::string difference(const Row& row, const Signal& heard, const Signal& zero) {
    if (heard.size() != zero.size())
        return "the two runs differ in length";
    const size_t channels = row.formats.output.channels;
    const double rate = row.formats.output.sampleRate;
    const bool encoded = row.formats.output.encoding != engine::Encoding::Float32;
    const double tolerance =
        encoded ? 0.0 : fromDb(kAlikeDb);  // a bit stream has to be the same, word for word
    size_t notFinite = 0, firstNotFinite = 0, lastNotFinite = 0, strayed = 0, firstStrayed = 0,
           lastStrayed = 0;
    double worst = 0;
    for (size_t i = 0; i < heard.size(); ++i) {
        if (!std::isfinite(heard[i])) {
            if (notFinite++ == 0)
                firstNotFinite = i;
            lastNotFinite = i;
        }
        const double apart = std::abs(double{heard[i]} - zero[i]);
        if (!(apart <= tolerance)) {  // NaN strays too
            if (strayed++ == 0)
                firstStrayed = i;
            lastStrayed = i;
            worst = std::isfinite(apart) ? std::max(worst, apart) : worst;
        }
    }
    if (strayed == 0)
        return {};
    std::ostringstream text;
    const auto seconds = [&](size_t i) { return static_cast<double>(i / channels) / rate; };
    if (notFinite > 0)
        text << notFinite << " samples not finite, from " << seconds(firstNotFinite) << " s to "
             << seconds(lastNotFinite) << " s; ";
    text << strayed << " samples away from the run with a 0, from " << seconds(firstStrayed) << " s to "
         << seconds(lastStrayed) << " s";
    if (worst > 0)
        text << ", by up to " << toDb(worst) << " dBFS";
    return text.str();
}

}  // namespace

AssertionResult takesBadSamplesAsZero(const Row& row) {
    if (row.formats.input.encoding != engine::Encoding::Float32)
        return AssertionSuccess();  // a bit stream has no samples to spoil
    const Audio input = row.input(kBadAtSeconds + kAfterSeconds);
    std::vector<Place> places{Place::Input};
    if (row.played)
        places.push_back(Place::Reference);
    std::ostringstream faults;
    for (const Place place : places) {
        const char* where = place == Place::Input ? " of the input" : " of the reference";
        const Run zero = playWith(row, input, place, 0.0f);
        if (!zero.fault.empty()) {
            faults << "\n  in the first channel" << where << ": " << zero.fault;
            continue;
        }
        for (const float bad :
             {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
            if (const std::string fault =
                    difference(row, playWith(row, input, place, bad).output, zero.output);
                !fault.empty())
                faults << "\n  with " << bad << " at " << kBadAtSeconds << " s in the first channel" << where
                       << ": " << fault;
        }
    }
    if (faults.view().empty())
        return AssertionSuccess();
    return AssertionFailure() << faults.str();
}

}  // namespace qvapo::test
