// Followers whose clients hang up while they wait: their waits end then, not when their time is
// up, so a client that asks and goes (fire and forget) holds no connection of its address.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/host_process.h"
#include "tests/e2e/http_client.h"

namespace zelto::testing {
namespace {

using namespace std::chrono_literals;

TEST(FollowerHangUp, AWaitEndsWhenItsClientGoes) {
  constexpr int kConnections = 8;  // all one address may hold
  TemporaryDirectory state;
  HostProcess host({"--listen", "127.0.0.1:0", "--state-dir", state.Path().string(),
                    "--connections-per-address", std::to_string(kConnections)});
  ASSERT_TRUE(host.WaitUntilListening()) << host.ErrorOutput();
  const int port = host.Port();
  ASSERT_EQ(HttpPost(port, "/entries", "1\thang-up\tbefore\n").status, 200);
  // The end of the file, where a follower waits for the next entry.
  const std::string page = HttpGet(port, "/zelto-log?x=Enum&path=current&format=json").body;
  const std::size_t newer = page.find("\"newer\":\"");
  ASSERT_NE(newer, std::string::npos) << page;
  const std::string end = page.substr(newer + 9, page.find('"', newer + 9) - newer - 9);
  const std::string follow = "/zelto-log?x=Enum&path=current&format=json&wait=60&from=" + end;

  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    {
      std::vector<std::unique_ptr<HttpConnection>> followers;
      for (int i = 0; i < kConnections; ++i) {
        followers.push_back(std::make_unique<HttpConnection>(port));
        followers.back()->Send(GetRequestText(port, follow));
      }
      std::this_thread::sleep_for(300ms);  // every one of them waits now
      followers.clear();                   // and every client hangs up
    }
    // Within the sweep's second (and a little), the address has its connections again.
    bool served = false;
    for (const auto until = std::chrono::steady_clock::now() + 5s;
         !served && std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(100ms)) {
      served = HttpGet(port, "/zelto-log?x=Enum").status == 200;
    }
    EXPECT_TRUE(served) << "the hung-up followers still hold the address's connections";
  }
  host.Signal(SIGTERM);
  EXPECT_EQ(host.Wait(), 0) << host.ErrorOutput();
}

}  // namespace
}  // namespace zelto::testing
