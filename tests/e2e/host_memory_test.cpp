// zelto-host's bound on the module's memory, end to end: a flood of more entries than the
// module may hold is refused entry by entry while nothing answered is lost.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/host_process.h"
#include "tests/e2e/http_client.h"
#include "tests/support/platform_root.h"

namespace zelto::testing {
namespace {

using namespace std::chrono_literals;

std::size_t CountLines(const std::string& bytes) {
  std::size_t count = 0;
  for (std::size_t at = 0; (at = bytes.find("\r\n", at)) != std::string::npos; at += 2) ++count;
  return count;
}

TEST(ZeltoHostMemory, AFloodPastTheModulesMemoryIsRefusedEntryByEntryAndLosesNothingAnswered) {
  TemporaryDirectory state;
  const std::filesystem::path config = state.Path() / "small.ini";
  std::ofstream(config) << "[Zelto\\Configuration\\ZELOG]\nLog-Informational = 1\n"
                           "[zelto-host]\nModule-Memory-MiB = 1\n";
  HostProcess host({"--listen", "127.0.0.1:0", "--state-dir", state.Path().string(), "--config",
                    config.string()});
  ASSERT_TRUE(host.WaitUntilListening()) << host.ErrorOutput();

  // Eight clients report far faster than the one worker writes, and each entry holds some 300
  // bytes of the module's 1 MiB until it is written: 128,000 entries are more than it holds.
  constexpr int kClients = 8, kBodies = 2, kLines = 8000;
  std::string body;
  for (int i = 0; i < kLines; ++i) {
    body += "1\tflood\tentry " + std::to_string(i) + "\tsome information of a hundred bytes, " +
            std::string(60, 'i') + "\n";
  }
  std::atomic<int> taken = 0, refused = 0;
  std::vector<std::thread> clients;
  for (int client = 0; client < kClients; ++client) {
    clients.emplace_back([&] {
      for (int round = 0; round < kBodies; ++round) {
        const HttpResponse response = HttpPost(host.Port(), "/entries", body);
        int refused_here = 0;
        std::size_t at = 0;
        for (std::size_t end; (end = response.body.find('\n', at)) != std::string::npos;
             at = end + 1) {
          const std::string answer = response.body.substr(at, end - at);
          if (answer == "0x00000000") {
            ++taken;
          } else if (answer == "0xC7A90005") {
            ++refused;
            ++refused_here;
          } else {
            ADD_FAILURE() << answer;
          }
        }
        // 200 only when every line was written; else 503, to send the refused lines again.
        EXPECT_EQ(response.status, refused_here == 0 ? 200 : 503);
        EXPECT_EQ(response.Header("X-Refused-Lines"), std::to_string(refused_here));
        EXPECT_EQ(response.Header("Retry-After"),
                  refused_here == 0 ? std::nullopt : std::optional<std::string>("1"));
      }
    });
  }
  for (std::thread& client : clients) client.join();
  std::printf("flood: %d of %d entries taken, %d refused for want of memory\n", taken.load(),
              kClients * kBodies * kLines, refused.load());
  EXPECT_EQ(taken + refused, kClients * kBodies * kLines);
  EXPECT_GT(refused, 0);
  EXPECT_GT(taken, 0);
  const std::filesystem::path file =
      state.Path() / "root" / "Windows" / "System32" / "LogFiles" / "Zelto" / "zeerror1.log";
  EXPECT_EQ(CountLines(ReadFileBytes(file)), static_cast<std::size_t>(taken.load()));

  // The host is still up, and takes entries again once the flood has been written.
  const HttpResponse after = HttpPost(host.Port(), "/entries", "1\tafter\tthe flood\n");
  EXPECT_EQ(after.status, 200);
  EXPECT_EQ(after.body, "0x00000000\n");
  EXPECT_EQ(CountLines(ReadFileBytes(file)), static_cast<std::size_t>(taken.load()) + 1);
}

TEST(ZeltoHostMemory, AMemoryBudgetThatIsNotANumberOfMiBStopsTheStart) {
  TemporaryDirectory state;
  const std::filesystem::path config = state.Path() / "bad.ini";
  std::ofstream(config) << "[Zelto\\Configuration\\ZELOG]\nLog-Error = 1\n"
                           "[zelto-host]\nModule-Memory-MiB = lots\n";
  struct Case {
    std::vector<std::string> arguments;
    const char* message_part;
  };
  const Case cases[] = {
      {{"--module-memory-mib", "64k"}, "--module-memory-mib 64k: expected a number of MiB"},
      {{"--module-memory-mib", "-1"}, "--module-memory-mib -1"},
      {{"--module-memory-mib", "1048577"}, "--module-memory-mib 1048577"},
      {{"--config", config.string()},
       "bad.ini:4: Module-Memory-MiB: 'lots' is not a number of MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    std::vector<std::string> arguments = {"--listen", "127.0.0.1:0", "--state-dir",
                                          state.Path().string()};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const EndedRun run = RunToEnd(arguments);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_NE(run.errors.find(c.message_part), std::string::npos) << run.errors;
  }
}

}  // namespace
}  // namespace zelto::testing
