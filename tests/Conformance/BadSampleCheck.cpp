// A sample that is not finite, in the engine's input or in what the loudspeakers play, counts as a 0; a
// finite one beyond the largest sample that a chain takes counts as that bound, with its sign. The stream
// plays on as if that had been there, and goes neither silent nor astray.

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <sstream>

#include "Conformance/Checks.h"
#include "DSP/Primitives/Kernels.h"
#include "Support/OutsideSamples.h"

namespace qvapo::test {
namespace {

using testing::AssertionFailure;
using testing::AssertionResult;
using testing::AssertionSuccess;

/// Where the bad sample goes, and how long the row plays on after it: long enough for a NaN that got in to
/// have filled every recursive filter, level detector and adaptive weight that it reaches.
constexpr double kBadAtSeconds = 1.0;
constexpr double kAfterSeconds = 1.0;

/// How far the run with the bad sample may stray from the run with what it counts as.
constexpr double kAlikeDb = -90;

constexpr float kLargestFloat = std::numeric_limits<float>::max();

/// Not finite, and finite but far beyond the bound: large enough to overflow a filter's state at once, or
/// after a few gains.
constexpr OutsideSample kBadSamples[] = {
    {std::numeric_limits<float>::quiet_NaN(), 0.0f},
    {std::numeric_limits<float>::infinity(), 0.0f},
    {kLargestFloat, kLargestSample},
    {-kLargestFloat, -kLargestSample},
    {1e30f, kLargestSample},
    {1e20f, kLargestSample},
};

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
    size_t nextBlock = 0;  ///< the first output frame of the block after the one that took the sample in
    std::string fault;     ///< why the run shows nothing
};

/// The container hands every module blocks of `moduleFrames` from the start of the stream, and where the
/// row's calls make it buffer, it delays them all by one block. A sample taken in with one block may spoil
/// that block's output, but nothing after it. What the loudspeakers play is read in step with the stream,
/// so its sample counts from the same place.
size_t nextBlockAfterBadSample(const Row& row, const Chain& chain) {
    const auto at = static_cast<size_t>(kBadAtSeconds * row.formats.output.sampleRate);
    const size_t block = chain.moduleFrames();
    return (at / block + 1) * block + chain.containerDelay();
}

/// The row's interleaved output with `value` at 1 s in the first channel of the input or of the reference.
Run playWith(const Row& row, Audio input, Place place, float value) {
    if (place == Place::Input) {
        RowChain chain(row);
        input[0].at(static_cast<size_t>(kBadAtSeconds * row.formats.input.sampleRate)) = value;
        return {interleave(chain->process(input)), nextBlockAfterBadSample(row, *chain)};
    }
    const SpoiltReference spoilt(*row.played, value);
    RowChain chain(row);
    Run run{interleave(chain->process(input)), nextBlockAfterBadSample(row, *chain)};
    if (row.played->rate == 0)
        run.fault = "the canceller never set the reference's rate";
    else if (row.played->readsFromQueue == 0)
        run.fault = "the queue never gave the canceller a block";
    return run;
}

/// Where in the interleaved output a fault lies, and in how many samples.
struct Span {
    size_t count = 0, first = 0, last = 0;

    void add(size_t i) {
        if (count++ == 0)
            first = i;
        last = i;
    }
};

/// How `heard` fails: samples that are not finite after the block that took the bad sample in, or any
/// sample more than -90 dBFS from `expected`, the run with `takenAs` in its place. Empty if neither. A sample
/// that is not finite also strays, so the first part says only whether the stream was lost for good or
/// merely changed.
std::string difference(const Row& row, const Run& heard, const Run& expected, float takenAs) {
    if (heard.output.size() != expected.output.size())
        return "the two runs differ in length";
    const size_t channels = row.formats.output.channels;
    const double rate = row.formats.output.sampleRate;
    const bool encoded = row.formats.output.encoding != engine::Encoding::Float32;
    const double tolerance =
        encoded ? 0.0 : fromDb(kAlikeDb);  // a bit stream has to be the same, word for word
    Span notFinite, strayed;
    double worst = 0;
    for (size_t i = 0; i < heard.output.size(); ++i) {
        const float sample = heard.output[i];
        if (!std::isfinite(sample) && i >= heard.nextBlock * channels)
            notFinite.add(i);
        const double apart = std::abs(double{sample} - expected.output[i]);
        if (!(apart <= tolerance)) {  // NaN strays too
            strayed.add(i);
            worst = std::isfinite(apart) ? std::max(worst, apart) : worst;
        }
    }
    if (notFinite.count == 0 && strayed.count == 0)
        return {};
    std::ostringstream text;
    const auto seconds = [&](size_t i) { return static_cast<double>(i / channels) / rate; };
    if (notFinite.count > 0)
        text << notFinite.count << " samples not finite after the block that took it in, from "
             << seconds(notFinite.first) << " s to " << seconds(notFinite.last) << " s; ";
    text << strayed.count << " samples away from the run with " << takenAs << " there, from "
         << seconds(strayed.first) << " s to " << seconds(strayed.last) << " s";
    if (worst > 0)
        text << ", by up to " << toDb(worst) << " dBFS";
    return text.str();
}

}  // namespace

AssertionResult takesBadSamplesAsZeroOrTheBound(const Row& row) {
    if (row.formats.input.encoding != engine::Encoding::Float32)
        return AssertionSuccess();  // a bit stream has no samples to spoil
    std::vector<Place> places{Place::Input};
    if (row.played)
        places.push_back(Place::Reference);
    std::ostringstream faults;
    for (const Place place : places) {
        const char* where = place == Place::Input ? " of the input" : " of the reference";
        const Audio input = row.input(kBadAtSeconds + kAfterSeconds);
        std::map<float, Run> expected;  // by what the bad samples count as
        for (const OutsideSample& bad : kBadSamples)
            expected.try_emplace(bad.takenAs, playWith(row, input, place, bad.takenAs));
        const auto showsNothing = [](const auto& entry) { return !entry.second.fault.empty(); };
        if (const auto idle = std::ranges::find_if(expected, showsNothing); idle != expected.end()) {
            faults << "\n  in the first channel" << where << ": " << idle->second.fault;
            continue;
        }
        for (const OutsideSample& bad : kBadSamples) {
            if (const std::string fault = difference(row, playWith(row, input, place, bad.value),
                                                     expected.at(bad.takenAs), bad.takenAs);
                !fault.empty())
                faults << "\n  with " << bad.value << " at " << kBadAtSeconds << " s in the first channel"
                       << where << ": " << fault;
        }
    }
    if (faults.view().empty())
        return AssertionSuccess();
    return AssertionFailure() << faults.str();
}

}  // namespace qvapo::test
