#include "bench/caller_latency.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "bench/bench_root.h"
#include "bench/logged_module.h"
#include "bench/sample_entry.h"
#include "bench/spdlog_peer.h"

namespace zelto::bench {
namespace {

std::mutex samples_lock;
std::map<std::string, std::vector<double>> samples;  // guarded by samples_lock

double Percentile(std::vector<double>& values, double fraction) {
  const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(index),
                   values.end());
  return values[index];
}

// Times every call of log and keeps the samples under the run's name; Google Benchmark
// repeats a run only when asked to, so each run is kept once.
template <typename Log>
void TimeCalls(benchmark::State& state, const char* contender, Log log) {
  std::vector<double> local;
  local.reserve(static_cast<std::size_t>(state.max_iterations));
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    log();
    const auto end = std::chrono::steady_clock::now();
    local.push_back(std::chrono::duration<double, std::nano>(end - begin).count());
  }
  const std::string name = std::string(contender) + "/threads:" + std::to_string(state.threads());
  std::lock_guard guard(samples_lock);
  auto& kept = samples[name];
  kept.insert(kept.end(), local.begin(), local.end());
}

void ModuleWriteEntry(benchmark::State& state) {
  const LoggedModule& module = StartLoggedModule();
  const SampleEntry& entry = Sample();
  TimeCalls(state, "module", [&] {
    benchmark::DoNotOptimize(module.Sink->Vtbl->WriteEntry(module.Sink, 1, &entry.Source,
                                                           &entry.Status, &entry.Information));
  });
}

SpdlogPeer& LatencyPeer() {
  static SpdlogPeer* peer = [] {
    const auto directory = BenchRoot() / "spdlog-latency";
    std::filesystem::create_directories(directory);
    return new SpdlogPeer(directory / "peer.log");  // lives until the process ends
  }();
  return *peer;
}

void SpdlogLog(benchmark::State& state) {
  SpdlogPeer& peer = LatencyPeer();
  const std::string& line = Sample().Line;
  TimeCalls(state, "spdlog", [&] { peer.Log(line); });
}

std::uintmax_t LoggedBytes() {
  std::uintmax_t bytes = 0;
  for (const auto& file : std::filesystem::directory_iterator(BenchLogDirectory())) {
    bytes += file.file_size();
  }
  return bytes;
}

// A running host has its blocks pooled and its heap grown: the same number of calls first,
// until the worker has written all but the few that the wake rule lets wait, so the figures
// are those of a host that runs rather than of its first second.
void WarmUp(int calls) {
  const LoggedModule& module = StartLoggedModule();
  const SampleEntry& entry = Sample();
  for (int i = 0; i < calls; ++i) {
    module.Sink->Vtbl->WriteEntry(module.Sink, 1, &entry.Source, &entry.Status, &entry.Information);
    LatencyPeer().Log(entry.Line);
  }
  constexpr int kMostLeftWaiting = 29;
  const std::uintmax_t lineBytes = entry.Line.size() + 2;  // the module's line, CR LF included
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (LoggedBytes() < static_cast<std::uintmax_t>(calls - kMostLeftWaiting) * lineBytes) {
    if (std::chrono::steady_clock::now() > deadline) Fail("the warm-up entries were not written");
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

void RegisterLatencyBenchmarks(int calls) {
  // Both are made before the runs' threads exist, so none of them races the start.
  StartLoggedModule();
  LatencyPeer();
  WarmUp(calls);
  using Run = void (*)(benchmark::State&);
  const std::pair<const char*, Run> runs[] = {{"module/WriteEntry", ModuleWriteEntry},
                                              {"spdlog/log", SpdlogLog}};
  for (const auto& [name, run] : runs) {
    benchmark::RegisterBenchmark(name, run)
        ->Iterations(calls)
        ->Threads(1)
        ->Threads(8)
        ->UseRealTime();
  }
}

std::vector<Latency> LatencyFigures() {
  std::lock_guard guard(samples_lock);
  std::vector<Latency> figures;
  for (auto& [name, values] : samples) {
    if (values.empty()) continue;
    figures.push_back(
        {name, Percentile(values, 0.50), Percentile(values, 0.99), Percentile(values, 0.999)});
  }
  return figures;
}

}  // namespace zelto::bench
