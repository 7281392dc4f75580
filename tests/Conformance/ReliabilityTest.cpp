// The generic chains, whole and with every effect on, under hard use. These are the short forms;
// `scripts/soak` sets the environment variables that make them long.

#include <gtest/gtest.h>

#include <future>
#include <latch>

#include "Conformance/AllocationProbe.h"
#include "Conformance/Soak.h"
#include "Container/CreateContainer.h"
#include "Engine/LoopbackEndpoint.h"
#include "Engine/Stream.h"
#include "Rows/GenericChainRows.h"

namespace qvapo::test {
namespace {

// Falls back only when the variable is unset. Text that does not start with a number makes
// std::stoul throw, so a mistyped setting fails the test instead of quietly running the short
// form.
uint32_t fromEnvironment(const char* name, uint32_t otherwise) {
    const char* text = std::getenv(name);
    return text ? std::stoul(text) : otherwise;
}

/// The echo canceller with its own reference: a worker thread that listens to a render endpoint.
Row loopbackCaptureRow() {
    Row row = genericCaptureRow();
    row.name = "LoopbackCapture";
    row.options.createModule = nullptr;
    // Switches off the allocation checks of the soak and of the creation-to-release test, which
    // the worker thread would upset.
    row.allocates = true;
    row.surroundings = [](Settings&) { return std::make_shared<engine::LoopbackEndpoint>(48000, 2); };
    return row;
}

using Reliability = testing::TestWithParam<Row>;

TEST_P(Reliability, SoaksInRandomSettingsFormatsAndCallSizes) {
    const SoakReport report =
        soak(GetParam(), fromEnvironment("QVAPO_SOAK_SECONDS", 6), fromEnvironment("QVAPO_SOAK_SEED", 1));
    std::printf("%zu calls, %zu of them audible; %zu changes; %zu locks\n", report.calls, report.audibleCalls,
                report.changes, report.locks);
    // Guards against a soak that passes on silence: of 1000 calls, at least 201 have to be
    // audible.
    EXPECT_GT(report.audibleCalls, report.calls / 5);
    EXPECT_TRUE(GetParam().allocates || report.allocations == 0) << report.allocations << " allocations";
}

TEST_P(Reliability, LeavesNothingBehindFromCreationToRelease) {
    const Row& row = GetParam();
    const Audio input = row.input(0.05);
    const auto cycle = [&](uint32_t number) {
        Row variant = row;
        // Steps through the values 0, 1 and 2 of the initialisation structure. The warm-up below
        // takes each once, and the default six measured cycles take each twice.
        variant.options.init = static_cast<InitStructure>(number % 3);
        RowChain chain(variant);
        chain->process(input);
        chain->set(chain.settings());
    };
    for (uint32_t number = 0; number < 3; ++number)
        cycle(number);  // fills the shared tables

    // Both counts start only after the warm-up, since the shared tables it fills stay allocated
    // and would look like a leak. Each cycle destroys its chain before it returns, so afterwards
    // the object count has to be back here and allocations have to equal releases.
    const long objects = moduleLockCount;
    const AllocationProbe probe;
    for (uint32_t number = fromEnvironment("QVAPO_SOAK_CYCLES", 6); number > 0; --number)
        cycle(number);
    EXPECT_EQ(moduleLockCount, objects);
    if (!row.allocates) {  // the probe does not see what a worker thread frees
        EXPECT_EQ(probe.allocations(), probe.releases());
    }
}

/// One container, which runs out of memory once on its way from creation to the lock.
class Starved {
public:
    // Keeps references to the row and the settings, so both have to outlive this object. The
    // stream is built before the probe exists, which makes allocation 0 the first one inside
    // start().
    Starved(const Row& row, const Settings& settings, size_t failing)
        : row_(row),
          settings_(settings),
          stream_(createContainer(row.options.kind, {.createModule = row.options.createModule}),
                  makeCom<engine::Endpoint>(row.options.endpoint, settings)) {
        const AllocationProbe probe(failing);
        result_ = guarded([&] { return start(); });  // the engine's own allocations fail too
        allocations_ = probe.allocations();
    }

    HRESULT result() const { return result_; }
    size_t allocations() const { return allocations_; }

    /// Goes on as the engine might, whatever the result was: processes, notifies, and tries again.
    testing::AssertionResult carriesOn(const Signal& input) {
        if (!playsCleanly(input))
            return testing::AssertionFailure() << "the output is not clean";
        if (stream_.isLocked())
            stream_.unlock();
        if (FAILED(start()))
            return testing::AssertionFailure() << "a second attempt fails too";
        if (!playsCleanly(input))
            return testing::AssertionFailure() << "the output of a second attempt is not clean";
        return testing::AssertionSuccess();
    }

private:
    // Can run twice on one stream. If the first attempt failed after initialisation, the second
    // gets APOERR_ALREADY_INITIALIZED and goes on from there; any other failure ends the attempt.
    // After that the lock alone decides the result.
    HRESULT start() {
        const auto& [in, out] = row_.formats;
        const HRESULT result = stream_.initialize(row_.options.init);
        if (FAILED(result) && result != APOERR_ALREADY_INITIALIZED)
            return result;
        stream_.effects();
        stream_.negotiate(in, out);
        return stream_.lock(in, out, kFrames);
    }

    // Also runs after a failed start, so the stream may be unlocked here. Processing is in place
    // and overwrites the samples, hence a fresh copy of the input for each call. A peak above 10,
    // which is 20 dB over full scale, counts as unclean even though it is finite.
    bool playsCleanly(const Signal& input) {
        Signal samples;
        for (int call = 0; call < 3; ++call) {
            samples = input;
            stream_.process(samples.data(), samples.data(), kFrames);
            if (!allFinite(samples) || peak(samples) > 10)
                return false;
            // Sends the settings once, after the first call, so that the two calls after it play
            // through the change.
            if (call == 0) {
                for (const auto& [key, value] : settings_)
                    stream_.set(key, value);
            }
            stream_.effects();
            stream_.latency();
        }
        return true;
    }

    // Every call processes this many frames, so the input has to hold at least as many: 0.01 s at
    // 48 kHz is exactly 480.
    static constexpr uint32_t kFrames = 480;

    const Row& row_;
    const Settings& settings_;
    engine::Stream stream_;
    HRESULT result_ = S_OK;
    size_t allocations_ = 0;
};

// Fails one allocation per container, moving on by the stride: 0, 37, 74 and so on. If a start
// makes 100 allocations, those three fail in turn, and 111 lies beyond the end and stops the loop
// with three tried.
TEST_P(Reliability, SurvivesEachAllocationFailing) {
    Row row = GetParam();
    Settings settings = row.on;
    // Comes before any container, because it gets the settings by reference and may change them,
    // and is held until the test ends.
    const auto surroundings = row.surroundings ? row.surroundings(settings) : nullptr;
    const Signal input = interleave(row.input(0.01));
    const uint32_t stride = fromEnvironment("QVAPO_SOAK_ALLOCATION_STRIDE", 37);
    const long objects = moduleLockCount;

    for (const InitStructure init : {InitStructure::SystemEffects3, InitStructure::SystemEffects2}) {
        row.options.init = init;
        size_t tried = 0;
        size_t errors = 0;
        for (size_t failing = 0;; failing += stride, ++tried) {
            Starved container(row, settings, failing);
            // Allocations count from 0, so a start that made no more than `failing` of them never
            // reached the one meant to fail. Such a start had its memory and has to succeed.
            if (container.allocations() <= failing) {
                ASSERT_EQ(container.result(), S_OK);
                break;
            }
            errors += FAILED(container.result());
            ASSERT_TRUE(container.carriesOn(input)) << "allocation " << failing;
        }
        std::printf("%zu allocations failed in turn, %zu of them with an error\n", tried, errors);
        // At least one failure has to surface as an error, or the probe would not be shown to hit
        // anything that matters.
        EXPECT_GT(errors, 0u);
    }
    EXPECT_EQ(moduleLockCount, objects);
}

INSTANTIATE_TEST_SUITE_P(, Reliability,
                         testing::Values(genericPlaybackRow(), genericGlobalRow(), genericCaptureRow(),
                                         loopbackCaptureRow()),
                         [](const auto& row) { return row.param.name; });

// Relies on a soak being repeatable: the container's number is its seed, so a second run alone has
// to give an equal report. Numbers 0 to 7 take the three rows in turn, so each row plays on at
// least two threads at once.
TEST(Containers, SoundOnEightThreadsAsTheyDoAlone) {
    constexpr uint32_t kContainers = 8;
    const double seconds = fromEnvironment("QVAPO_SOAK_THREAD_SECONDS", 1);
    const auto run = [&](uint32_t number) {
        constexpr Row (*kRows[])() = {genericPlaybackRow, genericCaptureRow, genericGlobalRow};
        return soak(kRows[number % std::size(kRows)](), seconds, number);
    };

    // Together first, so that they also race to fill the shared tables.
    std::latch start(kContainers);
    std::vector<std::future<SoakReport>> threads;
    for (uint32_t number = 0; number < kContainers; ++number) {
        // Each container needs a thread of its own, because none gets past the latch until all
        // eight have arrived.
        threads.push_back(std::async(std::launch::async, [&, number] {
            start.arrive_and_wait();
            return run(number);
        }));
    }
    // Waits for all threads before the first comparison, so that the repeat runs really are alone.
    for (const auto& thread : threads)
        thread.wait();
    for (uint32_t number = 0; number < kContainers; ++number)
        EXPECT_TRUE(threads[number].get() == run(number)) << "container " << number;
}

}  // namespace
}  // namespace qvapo::test
