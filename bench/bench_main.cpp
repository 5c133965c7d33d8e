// zelto-bench: the module beside spdlog's asynchronous logger, glog and a plain write(2) loop,
// the listing over HTTP beside a static file, and zelto-host's web server beside its earlier
// build, under ten thousand followers and through a stop under load. Prints one table and a
// TARGET line per goal, computed from the figures of this same run. Each end-to-end figure
// comes from a child process of its own.
//
//   zelto-bench [--quick] [Google Benchmark flags]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_root.h"
#include "bench/bridge.h"
#include "bench/caller_latency.h"
#include "bench/end_to_end.h"
#include "bench/followers.h"
#include "bench/ingestion.h"
#include "bench/listing.h"
#include "bench/median.h"
#include "bench/paged_read.h"
#include "bench/paired_ratio.h"
#include "bench/stop_under_load.h"
#include "bench/target.h"
#include "framework/services/events.h"

namespace {

using zelto::bench::Median;
using zelto::bench::Target;
using zelto::bench::Throughput;

constexpr const char* kChildFlag = "--child";

struct Contender {
  const char* name;  // also the child's argument
  Throughput (*measure)(int producers, std::uint32_t entries);
};
constexpr Contender kContenders[] = {
    {"write", zelto::bench::MeasureWriteLoop}, {"spdlog", zelto::bench::MeasureSpdlog},
    {"glog", zelto::bench::MeasureGlog},       {"rsyslog", zelto::bench::MeasureRsyslog},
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

// One contender's runs, in the order of the rounds.
struct Runs {
  const char* name;
  std::vector<Throughput> rounds;
  double MedianRate() const {
    std::vector<double> rates;
    for (const Throughput& run : rounds) rates.push_back(run.PerSecond);
    return Median(rates);
  }
  std::uint64_t MedianKilobytes() const {
    std::vector<double> sizes;
    for (const Throughput& run : rounds) sizes.push_back(static_cast<double>(run.PeakKilobytes));
    return static_cast<std::uint64_t>(Median(sizes));
  }
};

// The contenders take turns, round after round (A B C D, A B C D, ...), so that a busy moment
// of a shared machine falls on one round of all of them rather than on all runs of one.
std::vector<Runs> RunInTurns(int rounds, int producers, std::uint32_t entries) {
  std::vector<Runs> runs;
  for (const Contender& contender : kContenders) runs.push_back({contender.name, {}});
  for (int round = 0; round < rounds; ++round) {
    for (Runs& contender : runs) {
      contender.rounds.push_back(RunChildOnce(contender.name, producers, entries));
    }
  }
  return runs;
}

// The module's rate over the peer's, round by round: the median, and the lowest and highest.
zelto::bench::Ratio PairedRatio(const Runs& module, const Runs& peer) {
  const auto rates = [](const Runs& runs) {
    std::vector<double> perSecond;
    for (const Throughput& run : runs.rounds) perSecond.push_back(run.PerSecond);
    return perSecond;
  };
  return zelto::bench::PairedRatio(rates(module), rates(peer));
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
      // The module's worker and a drain listing may still run: leave without tearing down,
      // but take the files along, which the exit handler that _Exit skips would have removed
      // (each run left up to 130 MB behind).
      std::error_code ignored;
      std::filesystem::remove_all(zelto::bench::BenchRoot(), ignored);
      std::_Exit(0);
    }
  }
  std::fprintf(stderr, "zelto-bench: unknown child measurement\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], kChildFlag) == 0) return Child(argc, argv);

  bool quick = false;
  std::string parts = "latency,end-to-end,ingestion,listing,paged-read,bridge,followers,stop";
  std::vector<char*> passOn;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) {
      quick = true;
    } else if (std::strncmp(argv[i], "--parts=", 8) == 0) {
      parts = argv[i] + 8;
    } else if (std::strncmp(argv[i], "--event-poll-us=", 16) == 0) {
      // The host's event poll for the in-process latency runs, as zelto-host's option sets it.
      zelto::SetHostEventPoll(std::chrono::microseconds(std::atol(argv[i] + 16)));
    } else if (std::strcmp(argv[i], "--help") == 0) {
      std::printf(
          "usage: zelto-bench [--quick] [--event-poll-us=N] [Google Benchmark flags]\n"
          "       [--parts=latency,end-to-end,ingestion,listing,paged-read,bridge,followers,stop]\n"
          "Measures, side by side, the module (through COM, the real framework and zelog.so),\n"
          "spdlog's asynchronous logger, glog and a plain write(2) loop: the caller's latency\n"
          "per call at 10,000 and 100,000 calls/s and flat out (1 and 8 threads), entries per\n"
          "second until the last line is in the file (1 and 8 producers, the contenders in\n"
          "turns round after round) and peak resident memory; zelto-host's peak memory while\n"
          "8 clients POST 5,000,000 entries, and its standard input beside POST per entry;\n"
          "then zelto-host's listing of a 100,000 and a 1,000,000 entry file over HTTP (its\n"
          "CPU time and rate) beside the same file served as a static file, and its paged\n"
          "read. bridge: zelto-host beside the build that ZELTO_BENCH_BASELINE_HOST names (its\n"
          "CivetWeb one), POST from 1 and 8 clients and the paged read, in turns, ratios by\n"
          "round (nothing compared when unset). followers: 10,000 kept-alive followers of the\n"
          "current log from 10 addresses, an entry posted every 100 ms: the time until each\n"
          "has it, the host's threads and memory, a new client's first page meanwhile. stop:\n"
          "SIGTERM while 1,000 followers wait and 8 clients POST; how long the stop takes and\n"
          "that no entry answered as written is missing. Ends with a TARGET line per goal.\n"
          "--quick runs a smaller version (about 80 s); --parts runs only the parts named.\n"
          "ZELTO_BENCH_HOST names another zelto-host for the ingestion, the listing, bridge,\n"
          "followers and stop. --event-poll-us sets the host's event poll for the latency runs\n"
          "(as zelto-host's option of that name does).\n");
      return 0;
    } else {
      passOn.push_back(argv[i]);
    }
  }
  const std::uint32_t entries = quick ? 100'000 : 1'000'000;
  const int latencyCalls = quick ? 50'000 : 200'000;
  // Filling the host through POST takes longer than listing it: the quick run fills less.
  const std::vector<std::uint32_t> listingSizes =
      quick ? std::vector<std::uint32_t>{100'000, 500'000}
            : std::vector<std::uint32_t>{100'000, 1'000'000};

  const auto wanted = [&parts](const char* part) { return parts.find(part) != std::string::npos; };
  std::vector<Target> targets;
  const auto add = [&targets](const std::vector<Target>& more) {
    targets.insert(targets.end(), more.begin(), more.end());
  };
  if (wanted("latency")) {
    const double pacedSeconds = quick ? 1.0 : 3.0;
    zelto::bench::RegisterLatencyBenchmarks(latencyCalls, pacedSeconds);
    int benchArgc = static_cast<int>(passOn.size());
    benchmark::Initialize(&benchArgc, passOn.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const auto latency = zelto::bench::LatencyFigures();
    std::printf(
        "\ncaller latency per call (ns): flat out %d calls per thread; paced at a rate of\n"
        "all threads together for %.0f s (at most as many calls); the host's event poll %lld us\n",
        latencyCalls, pacedSeconds, static_cast<long long>(zelto::HostEventPoll().count()));
    std::printf("  %-36s %10s %10s %10s %14s\n", "", "p50", "p99", "p99.9", "logger CPUs");
    for (const auto& figure : latency) {
      std::printf("  %-36s %10.0f %10.0f %10.0f %14.3f\n", figure.Name.c_str(), figure.P50,
                  figure.P99, figure.P999, figure.LoggerProcessors);
    }
    std::printf("  idle, nobody calling: %.4f CPUs for the whole process\n",
                zelto::bench::IdleProcessors());
    // The goals hold at the rates callers have; flat out the backlog's growth is the tail.
    for (const char* pace : {"10000_per_s", "100000_per_s"}) {
      for (const auto& figure : latency) {
        const std::string prefix = std::string("module/") + pace + "/threads:";
        if (figure.Name == prefix + "1")
          targets.push_back(
              {std::string("latency_p99_") + pace + "_1_thread_ns", figure.P99, 1000, true});
        if (figure.Name == prefix + "8")
          targets.push_back(
              {std::string("latency_p99_") + pace + "_8_threads_ns", figure.P99, 5000, true});
      }
    }
  }

  if (wanted("end-to-end")) {
    const int rounds = quick ? 3 : 5;
    std::printf(
        "\nend to end, %u entries of about 100 bytes, each line flushed on its own;\n"
        "%d rounds, the contenders in turns within each; medians, and the module's rate\n"
        "over each peer's in the same round (median, lowest-highest)\n",
        entries, rounds);
    std::printf("  %-10s %9s %12s %12s %24s\n", "", "producers", "entries/s", "peak RSS kB",
                "module / this, by round");
    // The goals: a multiple of each peer, and a fraction of the write(2) loop for one producer.
    const std::pair<const char*, double> goals[] = {
        {"spdlog", 1.5}, {"glog", 2.0}, {"rsyslog", 1.5}};
    for (const int producers : {1, 8}) {
      const std::vector<Runs> runs = RunInTurns(rounds, producers, entries);
      const Runs& module = runs.back();
      const std::string suffix = producers == 1 ? "_1_producer" : "_8_producers";
      for (const Runs& contender : runs) {
        char ratio[64] = "";
        if (&contender != &module) {
          const zelto::bench::Ratio paired = PairedRatio(module, contender);
          std::snprintf(ratio, sizeof ratio, "%.2f (%.2f-%.2f)", paired.Median, paired.Low,
                        paired.High);
          for (const auto& [peer, goal] : goals) {
            if (std::strcmp(contender.name, peer) == 0)
              targets.push_back(
                  {"end_to_end" + suffix + "_vs_" + peer, paired.Median, goal, false});
          }
          if (std::strcmp(contender.name, "write") == 0 && producers == 1)
            targets.push_back({"end_to_end" + suffix + "_vs_write", paired.Median, 0.8, false});
        }
        std::printf("  %-10s %9d %12.0f %12llu %24s\n", contender.name, producers,
                    contender.MedianRate(),
                    static_cast<unsigned long long>(contender.MedianKilobytes()), ratio);
      }
    }
  }

  if (wanted("ingestion")) {
    // The quick run floods with a tenth of the entries; the target's name says how many.
    const std::uint32_t flood = quick ? 500'000 : 5'000'000;
    const auto ingestion =
        zelto::bench::MeasureIngestion(flood, quick ? 200'000 : 1'000'000, quick ? 3 : 5);
    targets.push_back({"ingestion_peak_rss_mb_8_clients_" + std::to_string(flood) + "_entries",
                       static_cast<double>(ingestion.FloodPeakKilobytes) / 1024.0, 96, true});
    targets.push_back({"ingestion_stdin_vs_post_per_entry", ingestion.RatioMedian, 1.0, false});
  }

  if (wanted("listing")) {
    const auto listings = zelto::bench::MeasureListings(listingSizes);
    std::printf("\nlisting over HTTP from zelto-host\n");
    std::printf("  %10s %14s %16s %8s %12s %18s %16s\n", "entries", "listing/s", "static file/s",
                "ratio", "CPU s per M", "host peak RSS kB", "RSS at start kB");
    for (const auto& figure : listings) {
      const double cpuPerMillion = figure.CpuSeconds * 1e6 / figure.Entries;
      std::printf("  %10u %14.0f %16.0f %8.2f %12.2f %18llu %16llu\n", figure.Entries,
                  figure.PerSecond, figure.StaticPerSecond,
                  figure.PerSecond / figure.StaticPerSecond, cpuPerMillion,
                  static_cast<unsigned long long>(figure.PeakKilobytes),
                  static_cast<unsigned long long>(figure.StartKilobytes));
      targets.push_back({"listing_" + std::to_string(figure.Entries) + "_entries_per_s",
                         figure.PerSecond, 300'000, false});
      // Both of the host's threads at work on a listing, the worker's and the web thread's.
      targets.push_back({"listing_" + std::to_string(figure.Entries) + "_cpu_s_per_million",
                         cpuPerMillion, 1.5, true});
    }
    const double growthMegabytes = (static_cast<double>(listings.back().PeakKilobytes) -
                                    static_cast<double>(listings.front().PeakKilobytes)) /
                                   1024.0;
    targets.push_back({"listing_rss_growth_mb", growthMegabytes, 10, true});
  }

  if (wanted("paged-read")) {
    add(zelto::bench::MeasurePagedReads(quick));
  }
  if (wanted("bridge")) add(zelto::bench::MeasureBridge(quick));
  if (wanted("followers")) add(zelto::bench::MeasureFollowers(quick));
  if (wanted("stop")) add(zelto::bench::MeasureStop());

  std::printf("\n");
  for (const Target& target : targets) {
    const bool met =
        target.AtMost ? target.Measured <= target.Goal : target.Measured >= target.Goal;
    std::printf("TARGET %s %.3f %.3f %s\n", target.Name.c_str(), target.Measured, target.Goal,
                met ? "PASS" : "SHORT");
  }
  return 0;
}
