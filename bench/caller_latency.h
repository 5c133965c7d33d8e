// The caller's cost per call, measured call by call so that the tail is visible: the module's
// WriteEntry through its ILogSink and spdlog's asynchronous log call, with one and with eight
// calling threads (Google Benchmark runs them).
#pragma once

#include <string>
#include <vector>

namespace zelto::bench {

struct Latency {
  std::string Name;  // "module/100000_per_s/threads:8", "spdlog/flat_out/threads:1"
  double P50 = 0, P99 = 0, P999 = 0;  // nanoseconds
  // Processors the logger's own threads kept busy during the run (1.0 is one processor all
  // the time): the process's time less that of the calling threads.
  double LoggerProcessors = 0;
};

// Registers the runs at 10,000 and 100,000 calls per second (all threads together) and flat
// out, with 1 and 8 threads: calls per thread flat out, and as many as pacedSeconds take at a
// paced rate (at most calls).
void RegisterLatencyBenchmarks(int calls, double pacedSeconds);

// The figures of every run so far, all threads of a run taken together.
std::vector<Latency> LatencyFigures();

// Processors this process keeps busy over a second in which nobody calls, once the module's
// file has stopped growing and half a second more has passed (1.0 is one processor all the
// time).
double IdleProcessors();

}  // namespace zelto::bench
