// zelto-bench: the module beside spdlog's asynchronous logger and a plain write(2) loop, and
// the listing over HTTP beside a static file. Prints one table and a TARGET line per goal,
// computed from the figures of this same run. Each end-to-end figure comes from a child
// process of its own.
//
//   zelto-bench [--quick] [Google Benchmark flags]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/caller_latency.h"
#include "bench/end_to_end.h"
#include "bench/listing.h"
#include "bench/paged_read.h"

namespace {

using zelto::bench::Throughput;

constexpr const char* kChildFlag = "--child";

struct Contender {
  const char* name;  // also the child's argument
  Throughput (*measure)(int producers, std::uint32_t entries);
};
constexpr Contender kContenders[] = {
    {"write", zelto::bench::MeasureWriteLoop},
    {"spdlog", zelto::bench::MeasureSpdlog},
    {"module", zelto::bench::MeasureModule},
};

// Runs this program again for one measurement and reads the two numbers it prints.
Throughput RunChildOnce(const std::string& contender, int producers, std::uint32_t entries) {
  // The shell that popen starts would read /proc/self/exe as itself: resolve it here.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string command = "'" + self + "' " + kChildFlag + " " + contender + " " +
                              std::to_string(producers) + " " + std::to_string(entries);
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  Throughput figures;
  unsigned long long kilobytes = 0;
  if (!pipe || std::fscanf(pipe.get(), "%lf %llu", &figures.PerSecond, &kilobytes) != 2) {
    std::fprintf(stderr, "zelto-bench: the measurement '%s %d' failed\n", contender.c_str(),
                 producers);
    std::exit(2);
  }
  figures.PeakKilobytes = kilobytes;
  return figures;
}

// The run with the median rate of a few: on a shared machine one run can fall on a busy moment.
Throughput RunChild(const std::string& contender, int producers, std::uint32_t entries) {
  constexpr int kRuns = 3;
  std::vector<Throughput> runs;
  for (int run = 0; run < kRuns; ++run) runs.push_back(RunChildOnce(contender, producers, entries));
  std::sort(runs.begin(), runs.end(),
            [](const Throughput& a, const Throughput& b) { return a.PerSecond < b.PerSecond; });
  return runs[kRuns / 2];
}

int Child(int argc, char** argv) {
  if (argc == 5) {
    for (const Contender& contender : kContenders) {
      if (std::strcmp(argv[2], contender.name) != 0) continue;
      const Throughput figures =
          contender.measure(std::atoi(argv[3]), static_cast<std::uint32_t>(std::atol(argv[4])));
      std::printf("%.0f %llu\n", figures.PerSecond,
                  static_cast<unsigned long long>(figures.PeakKilobytes));
      std::fflush(stdout);
      // The module's worker and a drain listing may still run: leave without tearing down.
      std::_Exit(0);
    }
  }
  std::fprintf(stderr, "zelto-bench: unknown child measurement\n");
  return 2;
}

struct Target {
  std::string name;
  double measured, goal;
  bool atMost;  // the goal is an upper bound
};

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], kChildFlag) == 0) return Child(argc, argv);

  bool quick = false;
  std::string parts = "latency,end-to-end,listing,paged-read";
  std::vector<char*> passOn;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) {
      quick = true;
    } else if (std::strncmp(argv[i], "--parts=", 8) == 0) {
      parts = argv[i] + 8;
    } else if (std::strcmp(argv[i], "--help") == 0) {
      std::printf(
          "usage: zelto-bench [--quick] [--parts=latency,end-to-end,listing] [Google Benchmark "
          "flags]\n"
          "Measures, side by side, the module (through COM, the real framework and zelog.so),\n"
          "spdlog's asynchronous logger and a plain write(2) loop: the caller's latency per\n"
          "call (1 and 8 threads), entries per second until the last line is in the file\n"
          "(1 and 8 producers) and peak resident memory; then zelto-host's listing of a\n"
          "100,000 and a 1,000,000 entry file over HTTP beside the same file served as a static\n"
          "file. Ends with a TARGET line per goal. --quick runs a smaller version (under 60 s);\n"
          "--parts runs only the parts named (for profiling one of them).\n");
      return 0;
    } else {
      passOn.push_back(argv[i]);
    }
  }
  const std::uint32_t entries = quick ? 100'000 : 1'000'000;
  const int latencyCalls = quick ? 50'000 : 200'000;
  const std::vector<std::uint32_t> listingSizes = {100'000, 1'000'000};

  const auto wanted = [&parts](const char* part) { return parts.find(part) != std::string::npos; };
  std::vector<Target> targets;
  if (wanted("latency")) {
    zelto::bench::RegisterLatencyBenchmarks(latencyCalls);
    int benchArgc = static_cast<int>(passOn.size());
    benchmark::Initialize(&benchArgc, passOn.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const auto latency = zelto::bench::LatencyFigures();
    std::printf("\ncaller latency per call, %d calls per thread (ns)\n", latencyCalls);
    std::printf("  %-22s %10s %10s %10s\n", "", "p50", "p99", "p99.9");
    for (const auto& figure : latency) {
      std::printf("  %-22s %10.0f %10.0f %10.0f\n", figure.Name.c_str(), figure.P50, figure.P99,
                  figure.P999);
      if (figure.Name == "module/threads:1")
        targets.push_back({"latency_p99_1_thread_ns", figure.P99, 1000, true});
      if (figure.Name == "module/threads:8")
        targets.push_back({"latency_p99_8_threads_ns", figure.P99, 5000, true});
    }
  }

  if (wanted("end-to-end")) {
    std::printf("\nend to end, %u entries of about 100 bytes, each line flushed on its own\n",
                entries);
    std::printf("  %-12s %9s %12s %10s %10s %12s\n", "", "producers", "entries/s", "vs write",
                "vs spdlog", "peak RSS kB");
    for (const int producers : {1, 8}) {
      const Throughput write = RunChild("write", producers, entries);
      const Throughput spdlog = RunChild("spdlog", producers, entries);
      const Throughput module = RunChild("module", producers, entries);
      for (const auto& [name, figures] : {std::pair{"write(2)", write}, std::pair{"spdlog", spdlog},
                                          std::pair{"module", module}}) {
        std::printf("  %-12s %9d %12.0f %10.2f %10.2f %12llu\n", name, producers, figures.PerSecond,
                    figures.PerSecond / write.PerSecond, figures.PerSecond / spdlog.PerSecond,
                    static_cast<unsigned long long>(figures.PeakKilobytes));
      }
      const std::string suffix = producers == 1 ? "_1_producer" : "_8_producers";
      targets.push_back(
          {"end_to_end" + suffix + "_vs_spdlog", module.PerSecond / spdlog.PerSecond, 1.5, false});
      targets.push_back(
          {"end_to_end" + suffix + "_vs_write", module.PerSecond / write.PerSecond, 0.8, false});
    }
  }

  if (wanted("listing")) {
    const auto listings = zelto::bench::MeasureListings(listingSizes);
    std::printf("\nlisting over HTTP from zelto-host\n");
    std::printf("  %10s %14s %16s %8s %18s %16s\n", "entries", "listing/s", "static file/s",
                "ratio", "host peak RSS kB", "RSS at start kB");
    for (const auto& figure : listings) {
      std::printf("  %10u %14.0f %16.0f %8.2f %18llu %16llu\n", figure.Entries, figure.PerSecond,
                  figure.StaticPerSecond, figure.PerSecond / figure.StaticPerSecond,
                  static_cast<unsigned long long>(figure.PeakKilobytes),
                  static_cast<unsigned long long>(figure.StartKilobytes));
      targets.push_back({"listing_" + std::to_string(figure.Entries) + "_entries_per_s",
                         figure.PerSecond, 300'000, false});
    }
    const double growthMegabytes = (static_cast<double>(listings.back().PeakKilobytes) -
                                    static_cast<double>(listings.front().PeakKilobytes)) /
                                   1024.0;
    targets.push_back({"listing_rss_growth_mb", growthMegabytes, 10, true});
  }

  if (wanted("paged-read")) {
    for (const auto& target : zelto::bench::MeasurePagedReads(quick))
      targets.push_back({target.Name, target.Measured, target.Goal, target.AtMost});
  }

  std::printf("\n");
  for (const Target& target : targets) {
    const bool met = target.atMost ? target.measured < target.goal : target.measured >= target.goal;
    std::printf("TARGET %s %.3f %.3f %s\n", target.name.c_str(), target.measured, target.goal,
                met ? "PASS" : "SHORT");
  }
  return 0;
}
