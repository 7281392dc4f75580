#pragma once

// A figure is a counter. Its aim is a second counter, named after it, by which report.py judges it.

#include <benchmark/benchmark.h>

#include <string>

namespace qvapo::test {

inline void aimAtLeast(benchmark::State& state, const std::string& figure, double aim) {
    state.counters[figure + ">="] = aim;
}

inline void aimAtMost(benchmark::State& state, const std::string& figure, double aim) {
    state.counters[figure + "<="] = aim;
}

inline void reportAtMost(benchmark::State& state, const std::string& figure, double value, double aim) {
    state.counters[figure] = value;
    aimAtMost(state, figure, aim);
}

// Kernels

inline constexpr char kNsEach[] = "ns_each";

/// For a sample, and in a cascade for a section.
inline constexpr double kScaleAimNs = 0.2, kBiquadAimNs = 3;

constexpr double fftAimNs(size_t points) { return points <= 1024 ? 4000 : 9000; }

/// Reports the time for each of the `units` that one call of the kernel works on.
template <class Kernel>
void measureEach(benchmark::State& state, size_t units, Kernel kernel) {
    for ([[maybe_unused]] auto iteration : state) {
        kernel();
        benchmark::ClobberMemory();
    }
    state.counters[kNsEach] = {1e-9 * static_cast<double>(units),
                               benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert};
}

}  // namespace qvapo::test
