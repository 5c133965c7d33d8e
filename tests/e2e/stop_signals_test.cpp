// Every stop signal, sent while entries stream in over HTTP and standard input, stops the real
// zelto-host with every entry it answered as taken in the log file.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "framework/services/mutex.h"
#include "tests/e2e/host_process.h"
#include "tests/e2e/http_client.h"
#include "tests/support/platform_root.h"

namespace zelto::testing {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kTaken = "0x00000000";

// The ids the log files hold: each entry's status field is "id-<name>".
std::set<std::string> LoggedIds(const std::filesystem::path& log_directory) {
  std::set<std::string> ids;
  for (const auto& file : std::filesystem::directory_iterator(log_directory)) {
    const std::string bytes = ReadFileBytes(file.path());
    for (std::size_t at = 0; (at = bytes.find("id-", at)) != std::string::npos;) {
      const std::size_t end = bytes.find('"', at);
      ids.insert(bytes.substr(at, end - at));
      at = end;
    }
  }
  return ids;
}

class Answered {
 public:
  void Add(std::string id) {
    MutexLock guard(lock_);
    ids_.push_back(std::move(id));
  }
  std::vector<std::string> Ids() {
    MutexLock guard(lock_);
    return ids_;
  }
  std::size_t Count() {
    MutexLock guard(lock_);
    return ids_.size();
  }

 private:
  Mutex lock_;
  std::vector<std::string> ids_ GUARDED_BY(lock_);
};

class StopSignalTest : public ::testing::TestWithParam<int> {};

TEST_P(StopSignalTest, StopsCleanlyWithEveryAnsweredEntryInTheFile) {
  const int signal = GetParam();
  TemporaryDirectory state;
  HostProcess host({"--listen", "127.0.0.1:0", "--state-dir", state.Path().string()});
  ASSERT_TRUE(host.WaitUntilListening()) << host.ErrorOutput();
  const int port = host.Port();

  Answered answered;
  std::atomic<bool> stop{false};
  std::vector<std::thread> reporters;
  for (int poster = 0; poster < 2; ++poster) {
    reporters.emplace_back([&, poster] {
      for (int batch = 0; !stop.load(); ++batch) {
        std::vector<std::string> ids;
        std::string body;
        for (int line = 0; line < 7; ++line) {
          ids.push_back("id-post" + std::to_string(poster) + "-" + std::to_string(batch) + "-" +
                        std::to_string(line));
          body += "1\tsignal-test\t" + ids.back() + "\tstreamed\n";
        }
        const HttpResponse response = HttpPost(port, "/entries", body);
        std::size_t line = 0;
        for (std::size_t at = 0; at < response.body.size() && line < ids.size(); ++line) {
          const std::size_t end = response.body.find('\n', at);
          if (std::string_view(response.body).substr(at, end - at) == kTaken) {
            answered.Add(ids[line]);
          }
          at = end == std::string::npos ? response.body.size() : end + 1;
        }
      }
    });
  }
  reporters.emplace_back([&] {
    for (int line = 0; !stop.load(); ++line) {
      const std::string id = "id-stdin-" + std::to_string(line);
      host.Write("2\tsignal-test\t" + id + "\n");
      const std::optional<std::string> answer = host.ReadLine(5s);
      if (!answer) return;  // the host has ended (or stopped answering standard input)
      if (*answer == kTaken) answered.Add(id);
    }
  });

  // Under way in earnest: batches in flight and the worker busy, not an idle host.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (answered.Count() < 500 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  host.Signal(signal);
  const std::optional<int> code = host.Wait();
  stop = true;
  for (std::thread& reporter : reporters) reporter.join();

  EXPECT_EQ(code, 0) << host.ErrorOutput();
  const std::string name = std::string("SIG") + sigabbrev_np(signal);
  EXPECT_NE(host.ErrorOutput().find("zelto-host: " + name + " received"), std::string::npos)
      << host.ErrorOutput();

  const std::vector<std::string> ids = answered.Ids();
  ASSERT_GE(ids.size(), 500u);
  const std::set<std::string> logged =
      LoggedIds(state.Path() / "root" / "Windows" / "System32" / "LogFiles" / "Zelto");
  std::size_t missing = 0;
  for (const std::string& id : ids) {
    if (logged.count(id) == 0 && ++missing <= 5) ADD_FAILURE() << id << " was answered, not logged";
  }
  EXPECT_EQ(missing, 0u) << "of " << ids.size() << " answered";
}

INSTANTIATE_TEST_SUITE_P(EachStopSignal, StopSignalTest,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

// SIGPIPE, sent by hand or raised by writing answers to standard output after its reader has
// gone, ends nothing: the host goes on taking and listing entries.
TEST(BrokenPipe, NeverEndsTheHost) {
  TemporaryDirectory state;
  HostProcess host({"--listen", "127.0.0.1:0", "--state-dir", state.Path().string()});
  ASSERT_TRUE(host.WaitUntilListening()) << host.ErrorOutput();
  host.Signal(SIGPIPE);
  host.CloseOutput();
  for (int line = 0; line < 50; ++line) {
    host.Write("0\tpipe-test\tid-stdin-" + std::to_string(line) + "\n");
  }
  EXPECT_EQ(HttpPost(host.Port(), "/entries", "0\tpipe-test\tid-post\n").body, "0x00000000\n");
  // The last line's answer went to the closed pipe; its entry is listed all the same.
  bool listed = false;
  for (int attempt = 0; attempt < 200 && !listed; ++attempt) {
    listed = HttpGet(host.Port(), "/zelto-log").body.find("id-stdin-49") != std::string::npos;
    if (!listed) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(listed);
  EXPECT_FALSE(host.Wait(0ms).has_value()) << host.ErrorOutput();

  host.Signal(SIGTERM);
  EXPECT_EQ(host.Wait(), 0) << host.ErrorOutput();
  const std::set<std::string> logged =
      LoggedIds(state.Path() / "root" / "Windows" / "System32" / "LogFiles" / "Zelto");
  EXPECT_EQ(logged.count("id-post"), 1u);
  EXPECT_EQ(logged.count("id-stdin-49"), 1u);
}

}  // namespace
}  // namespace zelto::testing
