// zelto-host under load: 64 HTTP clients listing and clearing while 16 threads report entries
// through POST /entries, and 1,000 idle followers wait at the end of an earlier run's file.
// Every answer is well-framed and well-formed, every POST is answered 200 (every entry written:
// none refused for the readers), every listed entry is one that was reported, whole, every
// follower gets its page at the stop, and the host stops cleanly (under ThreadSanitizer:
// without a report). ZELOG_LOAD_SECONDS sets the length (scripts/load-test.sh runs 60 s).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/host_process.h"
#include "tests/e2e/http_client.h"
#include "tests/support/open_files.h"
#include "tests/support/platform_root.h"
#include "tests/support/xml_document.h"

namespace zelto::testing {
namespace {

constexpr int kClients = 64;
constexpr int kReporters = 16;
constexpr int kBatch = 20;
// From 127.0.0.2 to 127.0.0.5, 250 each: within one address's 1,024 connections beside the rest.
constexpr int kFollowers = 1000;
constexpr int kFollowerAddresses = 4;

// "r<reporter>-<n>", the status of an entry as it was reported.
bool IsOurs(const std::string& status) {
  if (status.size() < 4 || status[0] != 'r') return false;
  const std::size_t dash = status.find('-');
  if (dash == std::string::npos || dash == 1 || dash + 1 == status.size()) return false;
  for (std::size_t i = 1; i < status.size(); ++i) {
    if (i != dash && (status[i] < '0' || status[i] > '9')) return false;
  }
  return true;
}

struct Tally {
  std::atomic<long> Listings{0}, Clears{0}, Posts{0}, Listed{0};
  std::mutex Guard;
  std::vector<std::string> Failures;  // guarded
  void Fail(std::string what) {
    std::lock_guard lock(Guard);
    if (Failures.size() < 20) Failures.push_back(std::move(what));
  }
};

void CheckAnswer(const HttpResponse& response, bool clear, Tally& tally) {
  if (response.status != 200 || !response.well_framed) {
    tally.Fail("status " + std::to_string(response.status) +
               (response.well_framed ? "" : ", cut short"));
    return;
  }
  const XmlParse parse = ParseXml(response.body);
  const XmlElement& root = parse.Root;
  if (!parse.WellFormed) {
    tally.Fail("not well-formed: " + parse.Error);
    return;
  }
  if (clear) {
    const auto replies = root.ChildrenNamed("clear-log-reply");
    if (replies.empty() || replies[0]->TextOf("z:status") == nullptr ||
        *replies[0]->TextOf("z:status") != "0") {
      tally.Fail("a clear that did not clear: " + response.body);
    }
    return;
  }
  for (const XmlElement* entry : root.ChildrenNamed("z:entry")) {
    const std::string* source = entry->TextOf("z:source-component");
    const std::string* status = entry->TextOf("z:status");
    if (source == nullptr || *source != "load" || status == nullptr || !IsOurs(*status)) {
      tally.Fail("a torn entry in a listing: " + (source ? *source : "(none)") + " | " +
                 (status ? *status : "(none)") + "\n" + response.body.substr(0, 3000));
      return;
    }
    ++tally.Listed;
  }
}

TEST(Load, ClientsListAndClearWhileReportersReport) {
  const int seconds =
      std::getenv("ZELOG_LOAD_SECONDS") ? std::atoi(std::getenv("ZELOG_LOAD_SECONDS")) : 3;
  RaiseOpenFileLimit();  // the followers' sockets and the clients'
  TemporaryDirectory state;
  // An earlier run's file, which the host leaves as it is: this run logs into zeerror2.log.
  const std::filesystem::path logs =
      state.Path() / "root" / "Windows" / "System32" / "LogFiles" / "Zelto";
  std::filesystem::create_directories(logs);
  const std::string earlier =
      "\"2027-01-01T00:00:00.000Z\",\"earlier\",\"informational\",\"before the run\"\r\n";
  std::ofstream(logs / "zeerror1.log", std::ios::binary) << earlier;
  HostProcess host({"--listen", "127.0.0.1:0", "--state-dir", state.Path().string()});
  ASSERT_TRUE(host.WaitUntilListening()) << host.ErrorOutput();
  const int port = host.Port();
  // Idle followers at the end of the earlier file: they wait the whole run.
  std::vector<std::unique_ptr<HttpConnection>> followers;
  for (int i = 0; i < kFollowers; ++i) {
    followers.push_back(std::make_unique<HttpConnection>(
        port, 0x7F000002u + static_cast<std::uint32_t>(i % kFollowerAddresses)));
    followers.back()->Send(
        GetRequestText(port, "/zelto-log?x=Enum&path=zeerror1.log&format=json&wait=60&from=" +
                                 std::to_string(earlier.size())));
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  Tally tally;
  {
    std::vector<std::jthread> threads;
    for (int r = 0; r < kReporters; ++r) {
      threads.emplace_back([&, r] {
        for (long n = 0; std::chrono::steady_clock::now() < end;) {
          std::string body;
          for (int i = 0; i < kBatch; ++i, ++n) {
            body += std::to_string(n % 4) + "\tload\tr" + std::to_string(r) + "-" +
                    std::to_string(n) + "\n";
          }
          const HttpResponse response = HttpPost(port, "/entries", body);
          if (response.status != 200)
            tally.Fail("a post answered " + std::to_string(response.status));
          ++tally.Posts;
        }
      });
    }
    for (int c = 0; c < kClients; ++c) {
      threads.emplace_back([&, c] {
        for (long n = 0; std::chrono::steady_clock::now() < end; ++n) {
          // One request in eight is a clear, so the file stays small enough to list often.
          const bool clear = (n + c) % 8 == 0;
          CheckAnswer(HttpGet(port, clear ? "/zelto-log?x=Clear" : "/zelto-log"), clear, tally);
          ++(clear ? tally.Clears : tally.Listings);
        }
      });
    }
  }
  host.Signal(SIGTERM);
  // The stop answers every waiting follower with its page.
  int followed = 0;
  for (auto& follower : followers) {
    follower->ReadToEnd(std::chrono::seconds(30));
    followed += ParseHttpResponse(follower->Received()).status == 200 ? 1 : 0;
  }
  EXPECT_EQ(followed, kFollowers);
  EXPECT_EQ(host.Wait(), 0) << host.ErrorOutput();
  EXPECT_EQ(host.ErrorOutput().find("ThreadSanitizer"), std::string::npos) << host.ErrorOutput();
  for (const std::string& failure : tally.Failures) ADD_FAILURE() << failure;

  // What the file holds at the end: whole lines, each one reported.
  const std::filesystem::path file = logs / "zeerror2.log";
  ASSERT_TRUE(std::filesystem::exists(file)) << "this run did not log into the next file";
  const std::string bytes = ReadFileBytes(file);
  std::size_t at = 0, lines = 0;
  for (std::size_t stop; (stop = bytes.find("\r\n", at)) != std::string::npos;
       at = stop + 2, ++lines) {
    const std::string line = bytes.substr(at, stop - at);
    const std::size_t status = line.find("\",\"load\",\"");
    EXPECT_TRUE(line.size() > 2 && line.front() == '"' && line.back() == '"' &&
                status != std::string::npos)
        << line;
  }
  EXPECT_EQ(at, bytes.size()) << "a torn last line";
  std::printf(
      "load: %d s, %ld posts of %d entries, %ld listings (%ld entries listed), %ld clears, %zu "
      "lines at the end, %d idle followers answered at the stop\n",
      seconds, tally.Posts.load(), kBatch, tally.Listings.load(), tally.Listed.load(),
      tally.Clears.load(), lines, followed);
}

}  // namespace
}  // namespace zelto::testing
