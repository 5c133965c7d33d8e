/*
 * Runs the same three measurements against two host programs and compares their rates.
 * MeasureBridge walks the table of measurements once per round, collects a rate per host, and
 * turns each pair of series into a ratio, a table row and a target.
 */
#include "bench/bridge.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>

#include "bench/fresh_host.h"
#include "bench/ingestion.h"
#include "bench/listing.h"
#include "bench/median.h"
#include "bench/paged_read.h"
#include "bench/paired_ratio.h"

namespace zelto::bench {
namespace {

// One measurement: the same run against either host, its entries per second.
struct Measurement {
  const char* Label;
  const char* TargetName;
  // Both hosts go through this one function with the same quick flag, so the program is the only
  // difference between the two rates of a pair.
  double (*Run)(const std::filesystem::path& program, bool quick);
};

double PostFromOneClient(const std::filesystem::path& program, bool quick) {
  return Flood(program, 1, quick ? 100'000 : 1'000'000).PerSecond;
}

double PostFromEightClients(const std::filesystem::path& program, bool quick) {
  return Flood(program, 8, quick ? 200'000 : 2'000'000).PerSecond;
}

// One count both fills the host and tells the reader how much to expect, so the two cannot drift
// apart. The host object has to stay alive until the pages are read.
double PagedReadOldestFirst(const std::filesystem::path& program, bool quick) {
  const std::uint32_t entries = quick ? 100'000 : 1'000'000;
  const FreshHost host(program, entries);
  return ReadAllPages(host.Process(), kJsonPages, false, entries).PerSecond;
}

constexpr Measurement kMeasurements[] = {
    {"POST, 1 client", "bridge_post_1_client_vs_civetweb", PostFromOneClient},
    {"POST, 8 clients", "bridge_post_8_clients_vs_civetweb", PostFromEightClients},
    {"paged read", "bridge_paged_read_vs_civetweb", PagedReadOldestFirst},
};
constexpr std::size_t kKinds = std::size(kMeasurements);

}  // namespace

std::vector<Target> MeasureBridge(bool quick) {
  const char* baseline = std::getenv("ZELTO_BENCH_BASELINE_HOST");
  // A variable set to nothing counts as unset.
  if (baseline == nullptr || *baseline == '\0') {
    std::printf(
        "\nbridge: ZELTO_BENCH_BASELINE_HOST names no baseline zelto-host; nothing compared\n");
    return {};
  }
  const std::filesystem::path ours = HostProgram();
  const int rounds = quick ? 1 : 3;
  // Element i of either series is round i; the pairing below relies on both growing in step.
  std::vector<double> ourRates[kKinds], baselineRates[kKinds];  // by round
  // Each run right after its counterpart on the other host, so that a busy moment of a shared
  // machine falls on both sides of one round's ratio.
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t kind = 0; kind < kKinds; ++kind) {
      ourRates[kind].push_back(kMeasurements[kind].Run(ours, quick));
      baselineRates[kind].push_back(kMeasurements[kind].Run(baseline, quick));
    }
  }

  // The entry counts in this heading are written out by hand: change them together with those in
  // the three functions above.
  std::printf(
      "\nbridge: zelto-host against a baseline build, entries/s; %d round%s, the hosts in\n"
      "turns, each run a fresh host. POST: %s entries from 1 client, %s from 8, in\n"
      "bodies of 8,000 lines; paged read: %s entries in JSON pages of 1,000, oldest first,\n"
      "on one connection. The baseline: %s\n",
      rounds, rounds == 1 ? "" : "s", quick ? "100,000" : "1,000,000",
      quick ? "200,000" : "2,000,000", quick ? "100,000" : "1,000,000", baseline);
  std::printf("  %-16s %12s %12s %26s\n", "", "ours", "baseline", "ours / baseline, by round");
  std::vector<Target> targets;
  for (std::size_t kind = 0; kind < kKinds; ++kind) {
    // The middle of the rounds' ratios, not the ratio of the medians printed beside it. With ours
    // at 100, 200, 300 and the baseline at 100, 400, 150, the rounds give 1.0, 0.5 and 2.0, so the
    // median is 1.0, while the medians 200 and 150 would give 1.33. A quick run has one round, so
    // median, low and high coincide.
    const Ratio ratio = PairedRatio(ourRates[kind], baselineRates[kind]);
    std::printf("  %-16s %12.0f %12.0f %14.2f (%.2f-%.2f)\n", kMeasurements[kind].Label,
                Median(ourRates[kind]), Median(baselineRates[kind]), ratio.Median, ratio.Low,
                ratio.High);
    // A goal of 1.0 stands for the baseline's own rate.
    targets.push_back({kMeasurements[kind].TargetName, ratio.Median, 1.0});
  }
  return targets;
}

}  // namespace zelto::bench
