// Ten thousand followers of the current log on one zelto-host, from ten client addresses: they
// hold no thread while they wait, a new client is answered meanwhile, and one entry reaches
// every one of them.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/web_bridge/web_server.h"
#include "tests/e2e/http_client.h"
#include "tests/e2e/running_host_test.h"
#include "tests/support/loopback_socket.h"
#include "tests/support/open_files.h"
#include "tests/support/xml_document.h"

namespace zelto::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Set far above the thread bound checked below, so a host that gave each waiting follower a thread
// would exceed it at once.
constexpr int kFollowers = 10000;
constexpr int kAddresses = 10;  // 127.0.0.2 and on: each within its address's share

// Reads the "Threads:" line of the process's status file in /proc. The label is eight characters
// long and std::stoi skips the blanks after it. The result is -1 when the file cannot be read or
// has no such line.
int ThreadsOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("Threads:")) return std::stoi(line.substr(8));
  }
  return -1;
}

// Asks for a page of the current log and returns its z:newer text, the position a follower
// continues from. A reply that does not parse or lacks one of the elements gives an empty string,
// which the test treats as fatal.
std::string NewestCursor(int port) {
  const XmlParse page = ParseXml(HttpGet(port, "/zelto-log?x=Enum&path=current&format=xml").body);
  if (!page.WellFormed) return {};
  const auto replies = page.Root.ChildrenNamed("enum-log-reply");
  if (replies.empty() || replies[0]->ChildrenNamed("z:page").empty()) return {};
  const std::string* newer = replies[0]->ChildrenNamed("z:page")[0]->TextOf("z:newer");
  return newer != nullptr ? *newer : std::string();
}

using Followers = RunningHostTest;

TEST_F(Followers, TenThousandWaitWithoutThreadsAndOneEntryReachesEveryOne) {
  if (const std::size_t files = RaiseOpenFileLimit(); files < kFollowers + 256) {
    GTEST_SKIP() << "this process may open only " << files << " files";
  }
  ASSERT_EQ(HttpPost(port_, "/entries", "1\tseed\tbefore the followers\n").status, 200);
  const std::string end = NewestCursor(port_);
  ASSERT_FALSE(end.empty());
  const int threads_at_rest = ThreadsOf(host_->Pid());

  // The wait has to outlast opening every socket, the two seconds of sampling and the extra
  // listing; a follower answered earlier would miss the entry posted at the end.
  const std::string request = "GET /zelto-log?x=Enum&path=current&format=xml&from=" + end +
                              "&wait=60 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  std::vector<std::unique_ptr<LoopbackSocket>> followers;
  for (int i = 0; i < kFollowers; ++i) {
    followers.push_back(std::make_unique<LoopbackSocket>(
        port_, 0x7F000002 + static_cast<std::uint32_t>(i % kAddresses)));
    ASSERT_TRUE(followers.back()->Connected()) << i;
    ASSERT_TRUE(followers.back()->Send(request)) << i;
  }
  // Meanwhile no thread comes for them: at most the handler pool fills up to its own number.
  int most_threads = 0;
  // The peak of many readings is kept, because a single reading could miss threads that come and
  // go.
  for (const auto until = Clock::now() + 2s; Clock::now() < until;) {
    most_threads = std::max(most_threads, ThreadsOf(host_->Pid()));
    std::this_thread::sleep_for(50ms);
  }
  RecordProperty("threads at rest", threads_at_rest);
  RecordProperty("threads with the followers", most_threads);
  EXPECT_LE(most_threads, threads_at_rest + static_cast<int>(DefaultWebThreads()));

  const auto asked = Clock::now();
  const HttpResponse listing = HttpGet(port_, "/zelto-log?x=Enum&path=current&format=json");
  RecordProperty(
      "a new client's page ms",
      static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked).count()));
  EXPECT_EQ(listing.status, 200);

  ASSERT_EQ(HttpPost(port_, "/entries", "3\tbilling\tthe one they wait for\n").status, 200);
  int reached = 0;
  for (auto& follower : followers) {
    std::string received;
    // The request asked for Connection: close, so reading goes on until Receive reports no more. A
    // 200 alone does not count as reached: the page must carry the new entry.
    while (follower->Receive(&received, 30s)) {
    }
    const HttpResponse response = ParseHttpResponse(received);
    if (response.status == 200 &&
        response.body.find("<z:status>the one they wait for</z:status>") != std::string::npos) {
      ++reached;
    }
  }
  EXPECT_EQ(reached, kFollowers);
}

}  // namespace
}  // namespace zelto::testing
