// The caller's cost of WriteEntry: what a component pays per reported entry, measured per call
// so that the tail is visible, with one and with eight reporting threads.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "bench/bench_process.h"
#include "logstore/entry_intake.h"

namespace zelto::bench {
namespace {

// Enough calls per thread for a stable p99.9 without letting the queue grow without bound.
constexpr int kCallsPerThread = 200'000;

double Percentile(std::vector<double>& samples, double fraction) {
  const auto index = static_cast<std::size_t>(fraction * static_cast<double>(samples.size() - 1));
  std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(index), samples.end());
  return samples[index];
}

void WriteEntryLatency(benchmark::State& state) {
  const SampleEntry& entry = Sample();
  std::vector<double> nanoseconds;
  nanoseconds.reserve(kCallsPerThread);
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    const auto status = zelog::WriteEntry(nullptr, 1, &entry.Source, &entry.Status, &entry.Information);
    const auto end = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(status);
    nanoseconds.push_back(std::chrono::duration<double, std::nano>(end - begin).count());
  }
  using benchmark::Counter;
  state.counters["p50_ns"] = Counter(Percentile(nanoseconds, 0.50), Counter::kAvgThreads);
  state.counters["p99_ns"] = Counter(Percentile(nanoseconds, 0.99), Counter::kAvgThreads);
  state.counters["p999_ns"] = Counter(Percentile(nanoseconds, 0.999), Counter::kAvgThreads);
}

}  // namespace

void RegisterLatencyBenchmarks() {
  benchmark::RegisterBenchmark("WriteEntry/latency", WriteEntryLatency)
      ->Iterations(kCallsPerThread)
      ->Threads(1)
      ->Threads(8)
      ->UseRealTime();
}

}  // namespace zelto::bench
