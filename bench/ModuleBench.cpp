// Every row through a container: its speed on one core, and what silence and subnormal input cost beside its
// signal. Both follow a lap of the signal, so that its estimates have settled as they would: the silence
// covers the decay of the filters towards the slow denormal numbers, and the subnormal input is that signal
// scaled down to them. From the start, an echo canceller would hear a subnormal far end as silence and
// search for its delay throughout: the cost of the search, not of the numbers.

#include <cmath>

#include "Figures.h"
#include "LoopPlayer.h"

namespace qvapo::test {
namespace {

constexpr int kLaps = 6;
constexpr double kSilenceCostAim = 1.5;

/// Below the smallest normal float, 1.2e-38, so that every sample of the scaled signal is subnormal. The
/// processor computes on these slowly unless it reads them as zero.
constexpr double kSubnormalPeak = 1e-40;
constexpr double kSubnormalCostAim = 1.5;

void measure(benchmark::State& state, const Row& row) {
    LoopPlayer signal(row), silence(row), subnormal(row);
    silence.fallSilent();
    subnormal.scaleTo(kSubnormalPeak);

    // In turns, so that all three meet the same machine.
    double fastestLap = HUGE_VAL, signalSeconds = 0, silenceSeconds = 0, subnormalSeconds = 0;
    for ([[maybe_unused]] auto iteration : state) {
        const double lap = signal.lap();
        fastestLap = std::min(fastestLap, lap);
        signalSeconds += lap;
        silenceSeconds += silence.lap();
        subnormalSeconds += subnormal.lap();
    }

    state.counters["x_real_time"] = LoopPlayer::kLapSeconds / fastestLap;
    if (row.speed > 0)
        aimAtLeast(state, "x_real_time", row.speed);
    reportAtMost(state, "silence_cost", silenceSeconds / signalSeconds, kSilenceCostAim);
    reportAtMost(state, "subnormal_cost", subnormalSeconds / signalSeconds, kSubnormalCostAim);
}

}  // namespace
}  // namespace qvapo::test

int main(int argc, char** argv) {
    using namespace qvapo::test;
    for (const Row& row : allRows())
        benchmark::RegisterBenchmark(row.name.c_str(), measure, row)->Iterations(kLaps);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
