#include "bench/paged_read.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "bench/bench_root.h"
#include "bench/fresh_host.h"
#include "bench/http_get.h"
#include "bench/median.h"
#include "bench/milliseconds.h"
#include "bench/percentile.h"
#include "bench/process_cpu.h"
#include "bench/sample_entry.h"
#include "tests/e2e/host_process.h"
#include "tests/e2e/http_client.h"

namespace zelto::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kPageEntries = 1000;
constexpr double kEntriesPerSecondGoal = 1'000'000;
constexpr double kFirstPageGoalMs = 20;
constexpr double kFollowP99GoalMs = 50;

constexpr const char* kPageTarget = "/zelto-log?x=Enum&path=zeerror1.log";

HttpAnswer CheckPage(HttpAnswer answer, const std::string& query) {
  if (answer.Status != 200 || !answer.Complete) Fail("a page read failed: " + query);
  return answer;
}

// A page on a connection of its own.
void GetPage(int port, const std::string& query) {
  CheckPage(HttpGet(port, kPageTarget + query, ""), query);
}

// A reader waits at the end of the current file; an entry is posted; the time until the
// reader has its answer, each round anew.
std::vector<double> FollowLatencies(int port, int rounds) {
  const auto newer = [port] {
    const HttpAnswer page = HttpGet(port, "/zelto-log?x=Enum&path=current&format=json&max=1", "");
    return Between(page.Tail, "\"newer\":\"", '"');
  };
  std::vector<double> latencies;
  for (int round = 0; round < rounds; ++round) {
    const std::string cursor = newer();
    HttpAnswer answer;
    Clock::time_point answered;
    std::thread follower([&] {
      answer =
          HttpGet(port, "/zelto-log?x=Enum&path=current&format=json&wait=10&from=" + cursor, "");
      answered = Clock::now();
    });
    // Long enough for the reader to be waiting; the time counted starts at the post.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto posted = Clock::now();
    if (HttpPost(port, "/entries", Sample().IntakeLine).Status != 200) {
      Fail("POST /entries failed");
    }
    follower.join();
    if (answer.Tail.find("\"count\":1") == std::string::npos) Fail("a waiting read got nothing");
    latencies.push_back(Milliseconds(answered - posted));
  }
  return latencies;
}

}  // namespace

std::string Between(const std::string& body, const std::string& open, char close) {
  const std::size_t at = body.rfind(open);
  if (at == std::string::npos) return "";
  const std::size_t start = at + open.size();
  return body.substr(start, body.find(close, start) - start);
}

WholeRead ReadAllPages(const testing::HostProcess& host, const PageFormat& format, bool newestFirst,
                       std::uint32_t entries) {
  const int port = host.Port();
  StreamingConnection connection(port);
  std::uint64_t read = 0;
  std::string cursor = newestFirst ? "" : "&from=0";
  const std::string entryMark = format.Close == '"' ? "{\"cursor\"" : "<z:entry>";
  const double cpuBefore = ProcessCpuSeconds(host.Pid());
  const auto started = Clock::now();
  for (;;) {
    const std::string query = cursor + "&max=" + std::to_string(kPageEntries) + format.Query;
    const HttpAnswer page = CheckPage(
        connection.Exchange(testing::KeptAliveGetText(port, kPageTarget + query), entryMark),
        query);
    read += page.Count;
    // The page's outcome and cursors follow its entries, within the tail.
    const bool done =
        page.Tail.find(newestFirst ? format.AtStart : format.AtEnd) != std::string::npos;
    if (done) break;
    cursor = newestFirst ? "&before=" + Between(page.Tail, format.Older, format.Close)
                         : "&from=" + Between(page.Tail, format.Newer, format.Close);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  const double cpu = ProcessCpuSeconds(host.Pid()) - cpuBefore;
  if (read != entries) Fail("a paged read missed entries: " + std::to_string(read));
  return {static_cast<double>(read) / seconds, cpu * 1e6 / static_cast<double>(read)};
}

std::vector<Target> MeasurePagedReads(bool quick) {
  const std::uint32_t entries = quick ? 100'000 : 1'000'000;
  // An earlier run's file: the host logs into zeerror2.log, and pages read zeerror1.log.
  const FreshHost fresh(testing::BuiltHostProgram(), entries);
  const testing::HostProcess& host = fresh.Process();
  const int port = host.Port();

  std::vector<Target> targets;
  std::printf("\npaged read over HTTP from zelto-host, %u entries, pages of %u (%s)\n", entries,
              kPageEntries, quick ? "one read each" : "median of 3 reads each");
  std::printf("  %-6s %16s %16s %16s %18s %18s\n", "", "oldest first/s", "newest first/s",
              "host CPU-s/M", "first page p50 ms", "first page p90 ms");
  for (const PageFormat& format : {kJsonPages, kXmlPages}) {
    // The median of a few whole reads in each direction, taken in turns, so that a moment of
    // load on a shared machine does not decide a figure.
    std::vector<double> oldestRuns;
    std::vector<double> newestRuns;
    std::vector<double> cpuRuns;
    for (int run = 0; run < (quick ? 1 : 3); ++run) {
      const WholeRead oldestRead = ReadAllPages(host, format, false, entries);
      const WholeRead newestRead = ReadAllPages(host, format, true, entries);
      oldestRuns.push_back(oldestRead.PerSecond);
      newestRuns.push_back(newestRead.PerSecond);
      cpuRuns.push_back(oldestRead.HostCpuPerMillion);
      cpuRuns.push_back(newestRead.HostCpuPerMillion);
    }
    const double oldest = Median(oldestRuns);
    const double newest = Median(newestRuns);
    std::vector<double> firstPages;
    for (int i = 0; i < 20; ++i) {
      const auto started = Clock::now();
      GetPage(port, std::string("&max=") + std::to_string(kPageEntries) + format.Query);
      firstPages.push_back(Milliseconds(Clock::now() - started));
    }
    const double p50 = Percentile(firstPages, 0.5);
    const double p90 = Percentile(firstPages, 0.9);
    std::printf("  %-6s %16.0f %16.0f %16.2f %18.2f %18.2f\n", format.Name, oldest, newest,
                Median(cpuRuns), p50, p90);
    const std::string prefix = std::string("paged_read_") + format.Name;
    targets.push_back({prefix + "_oldest_first_entries_per_s", oldest, kEntriesPerSecondGoal});
    targets.push_back({prefix + "_newest_first_entries_per_s", newest, kEntriesPerSecondGoal});
    targets.push_back({prefix + "_first_page_p90_ms", p90, kFirstPageGoalMs, true});
  }

  std::vector<double> follow = FollowLatencies(port, quick ? 50 : 200);
  std::printf(
      "  follow: a waiting reader gets a posted entry in p50 %.2f ms, p99 %.2f ms (%zu rounds)\n",
      Percentile(follow, 0.5), Percentile(follow, 0.99), follow.size());
  targets.push_back({"follow_latency_p99_ms", Percentile(follow, 0.99), kFollowP99GoalMs, true});
  return targets;
}

}  // namespace zelto::bench
