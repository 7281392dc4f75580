// The echo canceller at its most expensive: while its delay search runs. Mono at 48 kHz, in calls of 10 ms.

#include <benchmark/benchmark.h>

#include <ctime>

#include "Support/Chain/RecordedReference.h"

namespace qvapo::test {
namespace {

double threadSeconds() {
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return static_cast<double>(time.tv_sec) + 1e-9 * static_cast<double>(time.tv_nsec);
}

void EchoCancellerSearching(benchmark::State& state) {
    constexpr uint32_t kRate = 48000, kCall = 480;
    Chain chain({EFXNODE_ORIM_AEC}, mono(kRate), {{PKEY_QV_AEC_1, true}},
                withReference({gaussianNoise(kRate, 0.1)}));
    // Too quiet to correlate, but not so quiet that the search could tell without looking.
    Signal input = noise(kRate, 0.005, 2), output(kCall);
    chain.process({input});

    size_t position = 0;
    double longest = 0;
    for ([[maybe_unused]] auto iteration : state) {
        const double before = threadSeconds();
        chain.processCall(&input[position], output.data(), kCall);
        longest = std::max(longest, threadSeconds() - before);
        position = (position + kCall) % kRate;
    }
    state.counters["x_real_time"] =
        benchmark::Counter(double{kCall} / kRate, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["aim"] = 30;
    state.counters["longest_call_ms"] = 1000 * longest;
}
BENCHMARK(EchoCancellerSearching);

}  // namespace
}  // namespace qvapo::test
