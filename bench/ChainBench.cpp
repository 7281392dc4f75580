// What the audio engine feels of the generic chains with every effect on, beyond their average speed:
// the wait for a new stream, memory, the longest calls, and how the cost grows.

#include <malloc.h>

#include <list>
#include <numeric>
#include <optional>

#include "Figures.h"
#include "LoopPlayer.h"
#include "Module/Keys/EchoKeys.h"
#include "Rows/GenericChainRows.h"
#include "Support/Chain/RecordedReference.h"

namespace qvapo::test {
namespace {

using MakeRow = Row (*)();

constexpr double kStartAimMs = 50;
constexpr double kMemoryAimMiB = 32;
constexpr double kCallAimMs = 1;
constexpr double kLongestCallAimMs = 3;

/// The cost of each of many against that of each of few. Linear is 1; the rest allows for the caches.
constexpr double kGrowthAim = 1.25;

/// Too quiet to correlate, but not so quiet that the delay search could tell without looking.
Audio faintNoise(const Format& format, size_t frames) { return noiseAudio(format.channels, frames, 0.005); }

/// Keeps a row's echo canceller at its most expensive: searching for the delay.
Row searching(Row row) {
    row.on.push_back({kAecSearchKey, 1.0f});
    row.stimulus = faintNoise;
    return row;
}

Row searchingCaptureRow() { return searching(genericCaptureRow()); }

Row searchingCancellerRow() {
    return searching({.modules = {EFXNODE_ORIM_AEC},
                      .on = {{PKEY_QV_AEC_1, true}},
                      .formats = mono(48000),
                      .options = withReference({gaussianNoise(48000, 0.1)}),
                      .speed = 30});
}

template <MakeRow make, uint32_t mask, uint32_t rate>
Row atFormat() {
    Row row = make();
    row.formats = layout(mask, rate);
    return row;
}

double heapMiB() {
    const struct mallinfo2 heap = mallinfo2();
    return static_cast<double>(heap.uordblks + heap.hblkhd) / (1 << 20);
}

/// Creation, Initialize, the format checks and the lock. These run before any other benchmark, and once,
/// so that they pay for the tables that all containers share.
void Start(benchmark::State& state, MakeRow make) {
    Row row = make();
    const auto surroundings = row.surroundings ? row.surroundings(row.on) : nullptr;
    for ([[maybe_unused]] auto iteration : state) {
        std::optional<Chain> chain;
        const double before = heapMiB();
        const double seconds =
            cpuSecondsOf([&] { chain.emplace(row.modules, row.formats, row.on, row.options); });
        reportAtMost(state, "ms", 1000 * seconds, kStartAimMs);
        reportAtMost(state, "MiB", heapMiB() - before, kMemoryAimMiB);
    }
}
BENCHMARK_CAPTURE(Start, GenericPlayback, genericPlaybackRow)->Iterations(1);
BENCHMARK_CAPTURE(Start, GenericGlobal, genericGlobalRow)->Iterations(1);
BENCHMARK_CAPTURE(Start, GenericCapture, searchingCaptureRow)->Iterations(1);
BENCHMARK_CAPTURE(Start, GenericPlaybackSurround192kHz, atFormat<genericPlaybackRow, kMask7Point1, 192000>)
    ->Iterations(1);
BENCHMARK_CAPTURE(Start, GenericGlobalSurround192kHz, atFormat<genericGlobalRow, kMask7Point1, 192000>)
    ->Iterations(1);

constexpr int kTimedCalls = 10'000;

/// The processor time of each call in ms, shortest first. Also reports the speed over all of them.
std::vector<double> timeCalls(benchmark::State& state, const Row& row) {
    LoopPlayer player(row);
    std::vector<double> ms;
    for ([[maybe_unused]] auto iteration : state)
        ms.push_back(1000 * cpuSecondsOf([&] { player.call(); }));
    std::ranges::sort(ms);

    state.counters["x_real_time"] = 10 * static_cast<double>(ms.size()) / std::reduce(ms.begin(), ms.end());
    aimAtLeast(state, "x_real_time", row.speed);
    return ms;
}

void Calls(benchmark::State& state, MakeRow make) {
    const std::vector<double> ms = timeCalls(state, make());
    reportAtMost(state, "ms_99.9%", ms[ms.size() * 999 / 1000], kCallAimMs);
}
BENCHMARK_CAPTURE(Calls, GenericPlayback, genericPlaybackRow)->Iterations(kTimedCalls);
BENCHMARK_CAPTURE(Calls, GenericGlobal, genericGlobalRow)->Iterations(kTimedCalls);
BENCHMARK_CAPTURE(Calls, GenericCapture, genericCaptureRow)->Iterations(kTimedCalls);
BENCHMARK_CAPTURE(Calls, GenericCaptureSearching, searchingCaptureRow)->Iterations(kTimedCalls);
// What subnormal input costs the generic chains, ModuleBench measures on their rows. The searching rows have
// no such case: a canceller that hears a subnormal far end searches for its delay throughout, as it would
// in silence, and that would measure the search.

void EchoCancellerSearching(benchmark::State& state) {
    reportAtMost(state, "ms_longest", timeCalls(state, searchingCancellerRow()).back(), kLongestCallAimMs);
}
BENCHMARK(EchoCancellerSearching)->Iterations(kTimedCalls / 5);

/// The two pieces of work take turns, so that both meet the same machine.
template <class Few, class Many>
void reportGrowth(benchmark::State& state, const char* figure, double factor, Few few, Many many) {
    double fewSeconds = 0, manySeconds = 0;
    for ([[maybe_unused]] auto iteration : state) {
        fewSeconds += few();
        manySeconds += many();
    }
    reportAtMost(state, figure, manySeconds / (factor * fewSeconds), kGrowthAim);
}

constexpr int kGrowthLaps = 3;

void EightChannels(benchmark::State& state, MakeRow make) {
    Row row = make();
    LoopPlayer two(row);
    row.formats = layout(kMask7Point1, row.formats.input.sampleRate);
    LoopPlayer eight(row);
    reportGrowth(
        state, "cost_each_against_stereo", 4, [&] { return two.lap(); }, [&] { return eight.lap(); });
}
BENCHMARK_CAPTURE(EightChannels, GenericPlayback, genericPlaybackRow)->Iterations(kGrowthLaps);
BENCHMARK_CAPTURE(EightChannels, GenericGlobal, genericGlobalRow)->Iterations(kGrowthLaps);

/// One call each in turn, as one engine thread would serve them.
void EightContainers(benchmark::State& state, MakeRow make) {
    constexpr int kContainers = 8;
    const Row row = make();
    std::list<LoopPlayer> players;
    for (int i = 0; i < kContainers; ++i)
        players.emplace_back(row);
    const auto lapOfAll = [&] {
        for (size_t i = 0; i < LoopPlayer::kLapCalls; ++i)
            std::ranges::for_each(players, &LoopPlayer::call);
    };
    reportGrowth(
        state, "cost_each_against_one", kContainers, [&] { return players.front().lap(); },
        [&] { return cpuSecondsOf(lapOfAll); });
}
BENCHMARK_CAPTURE(EightContainers, GenericPlayback, genericPlaybackRow)->Iterations(kGrowthLaps);
BENCHMARK_CAPTURE(EightContainers, GenericGlobal, genericGlobalRow)->Iterations(kGrowthLaps);
BENCHMARK_CAPTURE(EightContainers, GenericCapture, genericCaptureRow)->Iterations(kGrowthLaps);

}  // namespace
}  // namespace qvapo::test
