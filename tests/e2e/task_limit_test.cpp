// zelto-host under a task limit, as a container or systemd's TasksMax= sets one: its threads are
// few and do not grow with connections, so it starts and serves within 64 tasks.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/host_process.h"
#include "tests/e2e/http_client.h"

namespace zelto::testing {
namespace {

constexpr int kTaskLimit = 64;

// A pids cgroup of its own with pids.max set, made where the system's cgroups allow it (cgroup
// v1's pids hierarchy, or v2 with the pids controller on for children); removed at the end.
class PidsCgroup {
 public:
  explicit PidsCgroup(int most) {
    const std::string name = "zelto-task-limit-" + std::to_string(::getpid());
    for (const char* root : {"/sys/fs/cgroup/pids", "/sys/fs/cgroup"}) {
      const std::filesystem::path candidate = std::filesystem::path(root) / name;
      std::error_code failed;
      if (!std::filesystem::create_directory(candidate, failed)) continue;
      std::ofstream(candidate / "pids.max") << most << "\n";
      if (std::filesystem::exists(candidate / "pids.max") && ReadMost(candidate) == most) {
        path_ = candidate;
        return;
      }
      std::filesystem::remove(candidate, failed);
    }
  }
  ~PidsCgroup() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove(path_, ignored);
  }
  PidsCgroup(const PidsCgroup&) = delete;
  PidsCgroup& operator=(const PidsCgroup&) = delete;

  bool Made() const { return !path_.empty(); }
  const std::filesystem::path& Path() const { return path_; }
  int Current() const {
    int current = -1;
    std::ifstream(path_ / "pids.current") >> current;
    return current;
  }

 private:
  static int ReadMost(const std::filesystem::path& path) {
    int most = -1;
    std::ifstream(path / "pids.max") >> most;
    return most;
  }
  std::filesystem::path path_;
};

TEST(TaskLimit, StartsAndServesWithinSixtyFourTasks) {
  PidsCgroup limit(kTaskLimit);
  if (!limit.Made()) GTEST_SKIP() << "no pids cgroup can be made here (root and cgroups needed)";
  TemporaryDirectory state;
  // The shell joins the cgroup and becomes zelto-host, so every thread of it counts.
  const std::string command = "echo $$ > '" + (limit.Path() / "cgroup.procs").string() +
                              "' && exec '" + BuiltHostProgram().string() +
                              "' --listen 127.0.0.1:0 --state-dir '" + state.Path().string() + "'";
  std::unique_ptr<HostProcess> host =
      std::make_unique<HostProcess>("/bin/sh", std::vector<std::string>{"-c", command});
  ASSERT_TRUE(host->WaitUntilListening()) << host->ErrorOutput();
  const int port = host->Port();

  // Followers and posts at once, more connections than the limit has tasks.
  std::vector<std::unique_ptr<HttpConnection>> followers;
  for (int i = 0; i < 2 * kTaskLimit; ++i) {
    followers.push_back(std::make_unique<HttpConnection>(port));
    followers.back()->Send(
        GetRequestText(port, "/zelto-log?x=Enum&path=current&from=0&wait=20&format=json"));
  }
  for (int post = 0; post < 8; ++post) {
    EXPECT_EQ(
        HttpPost(port, "/entries", "1\ttask-limit\tpost " + std::to_string(post) + "\n").status,
        200);
  }
  RecordProperty("tasks while serving", limit.Current());
  EXPECT_LE(limit.Current(), kTaskLimit);
  for (auto& follower : followers) {
    follower->ReadToEnd(std::chrono::seconds(30));
    EXPECT_EQ(ParseHttpResponse(follower->Received()).status, 200);
  }
  host->Signal(SIGTERM);
  EXPECT_EQ(host->Wait(), 0) << host->ErrorOutput();
}

// The library's threads, named MHD-single when there is one and MHD-worker each when more.
int EventThreads(pid_t pid) {
  int threads = 0;
  for (const auto& task : std::filesystem::directory_iterator(std::filesystem::path("/proc") /
                                                              std::to_string(pid) / "task")) {
    std::string name;
    std::ifstream(task.path() / "comm") >> name;
    threads += name.starts_with("MHD-") ? 1 : 0;
  }
  return threads;
}

// Set by the option, and by the configuration's [zelto-host] section.
TEST(TaskLimit, AsManyEventThreadsServeAsTheSettingSays) {
  for (const int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    TemporaryDirectory state;
    std::vector<std::string> arguments = {"--listen", "127.0.0.1:0", "--state-dir",
                                          state.Path().string()};
    if (threads == 1) {
      arguments.insert(arguments.end(), {"--event-threads", "1"});
    } else {
      std::ofstream(state.Path() / "config.ini")
          << "[Zelto\\Configuration\\ZELOG]\nLog-Success=1\nLog-Informational=1\n"
             "Log-Warning=1\nLog-Error=1\n[zelto-host]\nEvent-Threads="
          << threads << "\n";
    }
    HostProcess host(arguments);
    ASSERT_TRUE(host.WaitUntilListening()) << host.ErrorOutput();
    // Each thread names itself once it runs, which may be a moment after the host listens.
    int named = 0;
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
         (named = EventThreads(host.Pid())) < threads && std::chrono::steady_clock::now() < until;)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(named, threads);
    EXPECT_EQ(HttpGet(host.Port(), "/zelto-log?x=Enum").status, 200);
    host.Signal(SIGTERM);
    EXPECT_EQ(host.Wait(), 0) << host.ErrorOutput();
  }
}

}  // namespace
}  // namespace zelto::testing
