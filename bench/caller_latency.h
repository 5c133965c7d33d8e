// The caller's cost per call, measured call by call so that the tail is visible: the module's
// WriteEntry through its ILogSink and spdlog's asynchronous log call, with one and with eight
// calling threads (Google Benchmark runs them).
#pragma once

#include <string>
#include <vector>

namespace zelto::bench {

struct Latency {
  std::string Name;                   // "module/threads:8"
  double P50 = 0, P99 = 0, P999 = 0;  // nanoseconds
};

// Registers the runs; calls is the number per thread.
void RegisterLatencyBenchmarks(int calls);

// The figures of every run so far, all threads of a run taken together.
std::vector<Latency> LatencyFigures();

}  // namespace zelto::bench
