#include "bench/caller_latency.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <time.h>

#include "bench/bench_root.h"
#include "bench/logged_module.h"
#include "bench/percentile.h"
#include "bench/process_cpu.h"
#include "bench/sample_entry.h"
#include "bench/spdlog_peer.h"

namespace zelto::bench {
namespace {

// What a run cost the process besides its calling threads: the logger's own thread (the
// module's worker, or spdlog's), in seconds of processor time, over the run's seconds.
struct RunCost {
  double ProcessStart = 0, WallStart = 0;
  double CallersCpu = 0, ProcessCpu = 0, Wall = 0;
};

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::mutex samples_lock;
std::map<std::string, std::vector<double>> samples;  // guarded by samples_lock
std::map<std::string, RunCost> costs;                // guarded by samples_lock

// The run's name, as LatencyFigures reports it: "module/10000_per_s/threads:8".
std::string RunName(const char* contender, std::int64_t rate, int threads) {
  const std::string pace = rate == 0 ? "flat_out" : std::to_string(rate) + "_per_s";
  return std::string(contender) + "/" + pace + "/threads:" + std::to_string(threads);
}

// Times every call of log and keeps the samples under the run's name; Google Benchmark
// repeats a run only when asked to, so each run is kept once. state.range(0) is the rate of
// calls per second of all threads together, or 0 for one call after the other. A paced thread
// sleeps until shortly before each call's time and polls the clock for the rest, so that the
// caller is awake as a busy service would be without eight pollers crowding out the worker;
// only the call itself is timed, and a call that is late because the one before it took long
// goes at once, without a burst to catch up.
template <typename Log>
void TimeCalls(benchmark::State& state, const char* contender, Log log) {
  using Clock = std::chrono::steady_clock;
  std::vector<double> local;
  local.reserve(static_cast<std::size_t>(state.max_iterations));
  const std::int64_t rate = state.range(0);
  const auto interval =
      rate == 0 ? Clock::duration::zero()
                : std::chrono::duration_cast<Clock::duration>(
                      std::chrono::nanoseconds(1'000'000'000LL * state.threads() / rate));
  const std::string name = RunName(contender, rate, state.threads());
  if (state.thread_index() == 0) {
    std::lock_guard guard(samples_lock);
    costs[name].ProcessStart = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    costs[name].WallStart = WallSeconds();
  }
  const double ownStart = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
  auto due = Clock::now();
  for (auto _ : state) {
    if (rate != 0) {
      constexpr auto kPollBefore = std::chrono::microseconds(100);
      const auto now = Clock::now();
      if (due - now > 2 * kPollBefore) std::this_thread::sleep_for(due - now - kPollBefore);
      while (Clock::now() < due) {
      }
    }
    const auto begin = Clock::now();
    log();
    const auto end = Clock::now();
    local.push_back(std::chrono::duration<double, std::nano>(end - begin).count());
    due = std::max(due + interval, end);
  }
  const double own = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - ownStart;
  std::lock_guard guard(samples_lock);
  RunCost& cost = costs[name];
  cost.CallersCpu += own;
  if (state.thread_index() == 0) {
    cost.ProcessCpu = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cost.ProcessStart;
    cost.Wall = WallSeconds() - cost.WallStart;
  }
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

void RegisterLatencyBenchmarks(int calls, double pacedSeconds) {
  // Both are made before the runs' threads exist, so none of them races the start.
  StartLoggedModule();
  LatencyPeer();
  WarmUp(calls);
  using Run = void (*)(benchmark::State&);
  const std::pair<const char*, Run> contenders[] = {{"module/WriteEntry", ModuleWriteEntry},
                                                    {"spdlog/log", SpdlogLog}};
  // The rates callers have, then flat out; the contenders take turns in each, so a busy moment
  // of the machine falls on both rather than on one.
  for (const std::int64_t rate : {10'000LL, 100'000LL, 0LL}) {
    for (const int threads : {1, 8}) {
      std::int64_t perThread = calls;
      if (rate != 0) {
        perThread = std::min<std::int64_t>(
            calls, static_cast<std::int64_t>(pacedSeconds * static_cast<double>(rate)) / threads);
      }
      for (const auto& [name, run] : contenders) {
        benchmark::RegisterBenchmark(name, run)
            ->Arg(rate)
            ->Iterations(perThread)
            ->Threads(threads)
            ->UseRealTime();
      }
    }
  }
}

double IdleProcessors() {
  // A flat-out run leaves the worker a backlog of seconds: idle begins when the file has
  // stopped growing.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  for (std::uintmax_t before = 0, now = LoggedBytes(); now != before; now = LoggedBytes()) {
    if (std::chrono::steady_clock::now() > deadline) Fail("the module's file kept growing");
    before = now;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const double start = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
  const double wallStart = WallSeconds();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  return (CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - start) / (WallSeconds() - wallStart);
}

std::vector<Latency> LatencyFigures() {
  std::lock_guard guard(samples_lock);
  std::vector<Latency> figures;
  for (auto& [name, values] : samples) {
    if (values.empty()) continue;
    const RunCost& cost = costs[name];
    const double others =
        cost.Wall > 0 ? std::max(0.0, cost.ProcessCpu - cost.CallersCpu) / cost.Wall : 0;
    figures.push_back({name, Percentile(values, 0.50), Percentile(values, 0.99),
                       Percentile(values, 0.999), others});
  }
  return figures;
}

}  // namespace zelto::bench
