// Every row through a container, in calls of 10 ms, as a multiple of real time on one core: for its
// signal, and for the silence after it, in which filters decay towards the slow denormal numbers.

#include <benchmark/benchmark.h>

#include <algorithm>

#include "Rows/Rows.h"

namespace qvapo::test {
namespace {

constexpr double kSignalSeconds = 4;
constexpr double kDecaySeconds = 20;

void measure(benchmark::State& state, const Row& row, bool afterSignal) {
    RowChain chain(row);
    const uint32_t frames = chain->callFrames();
    const double callSeconds = static_cast<double>(frames) / row.formats.input.sampleRate;
    const size_t callSamples = size_t{frames} * row.formats.input.channels;

    Signal input = interleave(row.input(kSignalSeconds));
    Signal output(size_t{frames} * row.formats.output.channels);
    size_t position = 0;
    const auto call = [&] {
        if (position + callSamples > input.size())
            position = 0;
        chain->processCall(&input[position], output.data(), frames);
        position += callSamples;
    };
    const auto run = [&](double seconds) {
        for (auto calls = static_cast<size_t>(seconds / callSeconds); calls > 0; --calls)
            call();
    };

    run(kSignalSeconds);
    if (afterSignal) {
        std::ranges::fill(input, 0.0f);
        run(kDecaySeconds);
    }
    for ([[maybe_unused]] auto iteration : state)
        call();

    state.counters["x_real_time"] =
        benchmark::Counter(callSeconds, benchmark::Counter::kIsIterationInvariantRate);
    if (row.speed > 0 && !afterSignal)
        state.counters["aim"] = row.speed;
}

}  // namespace
}  // namespace qvapo::test

int main(int argc, char** argv) {
    using namespace qvapo::test;
    for (const Row& row : allRows()) {
        benchmark::RegisterBenchmark((row.name + "/signal").c_str(), measure, row, false);
        benchmark::RegisterBenchmark((row.name + "/silence").c_str(), measure, row, true);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
