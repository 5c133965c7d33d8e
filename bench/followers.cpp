/*
 * Holds 10,000 waiting connections open against one host and measures how soon each posted entry
 * reaches them all. Three activities run beside the calling thread, which posts at a fixed pace:
 * the swarm reads answers, one thread samples the host's status, and another fetches first pages
 * as a new client would. The entry number ties the results together, as post time and arrival
 * times are both found by it. What the helper threads gather in plain members is read only after
 * they are joined, so the stops must come before the evaluation.
 */
#include "bench/followers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "bench/bench_root.h"
#include "bench/follower_swarm.h"
#include "bench/fresh_host.h"
#include "bench/http_get.h"
#include "bench/listing.h"
#include "bench/milliseconds.h"
#include "bench/paged_read.h"
#include "bench/percentile.h"
#include "bench/process_status.h"
#include "tests/e2e/host_process.h"
#include "tests/support/open_files.h"

namespace zelto::bench {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kFollowers = 10'000;
// 127.0.0.2 and on, 1,000 followers each: within the host's 1,024 connections per address.
constexpr int kAddresses = 10;
// The client's threads: enough that the host, not the client, sets the pace on most machines.
constexpr int kSwarmThreads = 4;
// The followers, the bench's other sockets and the host's pipes.
constexpr std::size_t kFilesNeeded = 10'300;
// Ten posts a second to 10,000 followers ask the host for 100,000 deliveries a second.
constexpr auto kPostEvery = 100ms;
constexpr auto kNewClientEvery = 200ms;
constexpr auto kSampleEvery = 100ms;
constexpr double kFollowP99GoalMs = 50;
constexpr double kRssGoalMb = 200;
constexpr double kFirstPageP99GoalMs = 20;

// The most threads and resident memory a process had, sampled from its status until Stop.
class StatusPeaks {
 public:
  explicit StatusPeaks(pid_t pid)
      : sampler_([this, pid] {
          while (!stop_.load()) {
            threads_ = std::max(threads_, StatusField(pid, "Threads:"));
            kilobytes_ = std::max(kilobytes_, StatusField(pid, "VmRSS:"));
            std::this_thread::sleep_for(kSampleEvery);
          }
        }) {}
  // To be called exactly once: destroying a thread that was not joined ends the program, and a
  // second join throws. The join is also what lets the plain counters be read without a lock.
  void Stop() {
    stop_ = true;
    sampler_.join();
  }
  std::uint64_t Threads() const { return threads_; }
  std::uint64_t Kilobytes() const { return kilobytes_; }

 private:
  std::atomic<bool> stop_{false};
  std::uint64_t threads_ = 0, kilobytes_ = 0;  // the sampler's until Stop
  // Declared last, so that the flag and the counters exist before the thread that uses them
  // starts.
  std::thread sampler_;
};

// Each new client's time to a whole first page, on a fresh connection, one every
// kNewClientEvery until Stop.
class NewClients {
 public:
  explicit NewClients(int port)
      : asker_([this, port] {
          // Due times are fixed in advance, so a slow page does not move the later ones: if the
          // first takes 500 ms, those due at 200 and 400 ms follow at once. Each time is taken
          // from the actual request, not from its due time.
          for (auto next = Clock::now(); !stop_.load(); next += kNewClientEvery) {
            std::this_thread::sleep_until(next);
            const auto asked = Clock::now();
            const HttpAnswer page =
                HttpGet(port, "/zelto-log?x=Enum&path=current&format=json&max=1000", "");
            if (page.Status != 200 || !page.Complete) Fail("a new client's first page failed");
            milliseconds_.push_back(Milliseconds(Clock::now() - asked));
          }
        }) {}
  std::vector<double> Stop() {
    stop_ = true;
    asker_.join();
    return milliseconds_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<double> milliseconds_;  // the asker's until Stop
  std::thread asker_;
};

// For the status entry-7 this gives 1, bench-follow and entry-7, parted by tabs and ended by a
// line feed. The status goes in unescaped, so a tab or line feed inside it would add a field or a
// line.
std::string EntryLine(const std::string& status) { return "1\tbench-follow\t" + status + "\n"; }

}  // namespace

std::vector<Target> MeasureFollowers(bool quick) {
  const std::size_t files = testing::RaiseOpenFileLimit();
  if (files < kFilesNeeded) {
    std::printf("\nfollowers: skipped, this process may open only %zu files (%zu needed)\n", files,
                kFilesNeeded);
    return {};
  }
  const int entries = quick ? 50 : 100;
  const FreshHost host(HostProgram());
  const int port = host.Port();
  const pid_t pid = host.Process().Pid();

  // A first entry gives the current file the cursor that the followers wait at.
  if (HttpPost(port, "/entries", EntryLine("before the followers"), "0x00000000").Count != 1) {
    Fail("the first entry was not taken");
  }
  const std::string end =
      Between(HttpGet(port, "/zelto-log?x=Enum&path=current&format=json&max=1", "").Tail,
              kJsonPages.Newer, kJsonPages.Close);
  if (end.empty()) Fail("the current file's first page has no newer cursor");
  const std::uint64_t threadsAtRest = StatusField(pid, "Threads:");

  // Sampling starts before the swarm, whose constructor opens all the connections, so the peaks
  // take in that rush too.
  StatusPeaks peaks(pid);
  FollowerSwarm swarm(port, kFollowers, kAddresses, end, entries, kSwarmThreads);
  std::atomic<bool> served{false};
  std::thread loop([&] { swarm.Run(served); });
  std::this_thread::sleep_for(2s);  // every follower's first request is in: all wait now
  const std::uint64_t waitingKilobytes = StatusField(pid, "VmRSS:");

  NewClients newClients(port);
  std::vector<Clock::time_point> posted(static_cast<std::size_t>(entries));
  StreamingConnection poster(port);
  const auto firstPost = Clock::now();
  for (int n = 0; n < entries; ++n) {
    // Counted from the first post, so delays do not add up: entry 10 is due 1,000 ms after it,
    // however late entry 9 was.
    std::this_thread::sleep_until(firstPost + n * kPostEvery);
    // Taken before the request is sent, so each latency includes the host's handling of the post.
    posted[static_cast<std::size_t>(n)] = Clock::now();
    const HttpAnswer answer = poster.Exchange(
        KeptAlivePostText(port, "/entries", EntryLine(FollowedStatus(n))), "0x00000000");
    if (answer.Status != 200 || answer.Count != 1) Fail("POST /entries did not take an entry");
  }
  std::vector<double> firstPages = newClients.Stop();
  const std::uint64_t pairs = static_cast<std::uint64_t>(entries) * kFollowers;
  // Gives late answers up to 10 seconds more. Running out of time is no failure here; the pairs
  // still missing are counted below.
  for (const auto until = Clock::now() + 10s; swarm.Delivered() < pairs && Clock::now() < until;)
    std::this_thread::sleep_for(10ms);
  served = true;
  loop.join();
  peaks.Stop();

  std::vector<double> latencies;
  latencies.reserve(pairs);
  int missed = 0;  // entries that some follower never got
  for (int n = 0; n < entries; ++n) {
    bool everyone = true;
    for (int follower = 0; follower < kFollowers; ++follower) {
      // The same layout as the swarm fills: entry 2 for follower 5 stands at 2 * 10,000 + 5 =
      // 20,005.
      const Clock::time_point reached = swarm.Reached()[static_cast<std::size_t>(n) * kFollowers +
                                                        static_cast<std::size_t>(follower)];
      if (reached == Clock::time_point{}) {
        everyone = false;
      } else {
        latencies.push_back(Milliseconds(reached - posted[static_cast<std::size_t>(n)]));
      }
    }
    missed += everyone ? 0 : 1;
  }
  if (missed > 0) {
    Fail(std::to_string(missed) + " of " + std::to_string(entries) +
         " entries did not reach every follower (" + std::to_string(pairs - latencies.size()) +
         " of " + std::to_string(pairs) + " answers missing)");
  }

  // Fail has exited if any pair was missing, so latencies holds all of them, 500,000 in a quick
  // run, where about 500 lie above p99.9.
  const double p50 = Percentile(latencies, 0.5), p99 = Percentile(latencies, 0.99),
               p999 = Percentile(latencies, 0.999);
  const double firstP50 = Percentile(firstPages, 0.5), firstP99 = Percentile(firstPages, 0.99);
  const double rssMb = static_cast<double>(peaks.Kilobytes()) / 1024.0;
  const unsigned processors = std::thread::hardware_concurrency();
  std::printf(
      "\nfollowers: %d kept-alive connections from %d addresses follow the current log of one\n"
      "zelto-host (wait=60); an entry posted every %lld ms, %d entries\n",
      kFollowers, kAddresses, static_cast<long long>(kPostEvery.count()), entries);
  std::printf(
      "  follow latency, from the post to each follower's whole answer: p50 %.2f ms,\n"
      "  p99 %.2f ms, p99.9 %.2f ms over %zu (entry, follower) pairs\n",
      p50, p99, p999, latencies.size());
  std::printf("  entries missed by some follower: %d; connections made anew: %d\n", missed,
              swarm.Reconnects());
  // Pairs over answers exceeds 1 when one page carried several entries: 1,000,000 pairs in 800,000
  // answers are 1.25 each.
  std::printf(
      "  %llu answers, %.2f entries each; the busiest of the followers' %d threads busy %.0f%%\n"
      "  of its run\n",
      static_cast<unsigned long long>(swarm.Answers()),
      static_cast<double>(pairs) / static_cast<double>(swarm.Answers()), kSwarmThreads,
      100 * swarm.Busy());
  std::printf("  host threads: %llu at rest, at most %llu with the followers (%u processors)\n",
              static_cast<unsigned long long>(threadsAtRest),
              static_cast<unsigned long long>(peaks.Threads()), processors);
  std::printf("  host RSS %.1f MB with the followers waiting, at most %.1f MB\n",
              static_cast<double>(waitingKilobytes) / 1024.0, rssMb);
  std::printf(
      "  a new client's first page of 1,000, every %lld ms: p50 %.2f ms, p99 %.2f ms (%zu)\n",
      static_cast<long long>(kNewClientEvery.count()), firstP50, firstP99, firstPages.size());

  // hardware_concurrency may give 0 when the number is unknown, and the goal is then 8; with 16
  // processors it is 24.
  const double threadsGoal = processors + 8.0;
  return {
      {"followers_10000_follow_latency_p99_ms", p99, kFollowP99GoalMs, true},
      {"followers_10000_threads", static_cast<double>(peaks.Threads()), threadsGoal, true},
      {"followers_10000_rss_mb", rssMb, kRssGoalMb, true},
      {"followers_10000_new_client_first_page_p99_ms", firstP99, kFirstPageP99GoalMs, true},
      {"threads_at_rest", static_cast<double>(threadsAtRest), threadsGoal, true},
  };
}

}  // namespace zelto::bench
