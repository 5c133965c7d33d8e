#include "bench/listing.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "bench/bench_root.h"
#include "bench/http_get.h"
#include "bench/peak_memory.h"
#include "bench/process_cpu.h"
#include "bench/sample_entry.h"

extern char** environ;

namespace zelto::bench {
namespace {

using Clock = std::chrono::steady_clock;

// Lines per POST: well under the host's 1 MB body limit.
constexpr std::uint32_t kLinesPerPost = 8000;

// zelto-host on a free loopback port, its standard output read for the start line.
class HostProcess {
 public:
  HostProcess(const std::filesystem::path& state, const std::filesystem::path& staticRoot) {
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0) Fail("no pipe for zelto-host");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> words = {HostProgram(),      "--listen",     "127.0.0.1:0",
                                      "--state-dir",      state.string(), "--static-root",
                                      staticRoot.string()};
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, HostProgram(), &actions, nullptr, argv.data(), environ) != 0) {
      Fail("cannot start " + std::string(HostProgram()));
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    ReadStartLine(output[0]);
    ::close(output[0]);
  }
  ~HostProcess() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

  pid_t Pid() const { return pid_; }
  int Port() const { return port_; }
  const std::filesystem::path& LogDirectory() const { return log_directory_; }

 private:
  // "zelto-host: listening on http://127.0.0.1:PORT/ (...); log files in DIR"
  void ReadStartLine(int output) {
    std::string line;
    char byte = 0;
    pollfd ready{output, POLLIN, 0};
    while (line.find('\n') == std::string::npos) {
      if (::poll(&ready, 1, 30'000) <= 0 || ::read(output, &byte, 1) != 1) {
        Fail("zelto-host did not start");
      }
      line += byte;
    }
    const std::string port = "http://127.0.0.1:";
    const std::string files = "log files in ";
    const std::size_t portAt = line.find(port);
    const std::size_t filesAt = line.find(files);
    if (portAt == std::string::npos || filesAt == std::string::npos) {
      Fail("zelto-host's start line is not understood: " + line);
    }
    port_ = std::atoi(line.c_str() + portAt + port.size());
    log_directory_ = line.substr(filesAt + files.size(), line.size() - 1 - filesAt - files.size());
  }

  pid_t pid_ = -1;
  int port_ = 0;
  std::filesystem::path log_directory_;
};

// The current log file (the one that holds lines) and how many it holds: every line has the
// same length, so the size tells.
struct LogFile {
  std::filesystem::path path;
  std::uint64_t lines = 0;
};

LogFile CurrentLogFile(const HostProcess& host) {
  for (const auto& file : std::filesystem::directory_iterator(host.LogDirectory())) {
    if (file.file_size() == 0) continue;
    std::ifstream in(file.path(), std::ios::binary);
    std::string first;
    std::getline(in, first);
    return {file.path(), file.file_size() / (first.size() + 1)};
  }
  return {};
}

// Waits until the file holds at least lines lines; the last few of a batch may wait for the
// worker's 3 s idle wait.
LogFile WaitForLines(const HostProcess& host, std::uint64_t lines) {
  const auto deadline = Clock::now() + std::chrono::minutes(1);
  while (Clock::now() < deadline) {
    const LogFile file = CurrentLogFile(host);
    if (file.lines >= lines) return file;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  Fail("zelto-host did not write " + std::to_string(lines) + " entries within a minute");
}

// Reports entries more, from already reported on. Each batch waits until the worker has
// nearly caught up, so the queue stays short: a long queue would leave its blocks in the
// host's heap and count as memory the listings use.
void Report(const HostProcess& host, std::uint32_t already, std::uint32_t entries) {
  const std::string& line = Sample().IntakeLine;
  std::string body;
  std::uint64_t reported = already;
  while (entries > 0) {
    const std::uint32_t lines = std::min(entries, kLinesPerPost);
    body.clear();
    for (std::uint32_t i = 0; i < lines; ++i) body += line;
    if (HttpPost(host.Port(), "/entries", body).Status != 200) Fail("POST /entries failed");
    entries -= lines;
    reported += lines;
    if (entries > 0) WaitForLines(host, reported - kLinesPerPost / 4);
  }
}

double Rate(std::uint32_t entries, Clock::duration elapsed) {
  return entries / std::chrono::duration<double>(elapsed).count();
}

}  // namespace

const char* HostProgram() {
  const char* chosen = std::getenv("ZELTO_BENCH_HOST");
  return chosen != nullptr && *chosen != '\0' ? chosen : ZELTO_HOST_PATH;
}

std::vector<ListingFigures> MeasureListings(const std::vector<std::uint32_t>& sizes) {
  const auto state = BenchRoot() / "host";
  const auto staticRoot = BenchRoot() / "static";
  std::filesystem::create_directories(staticRoot);
  HostProcess host(state, staticRoot);

  std::vector<ListingFigures> figures;
  std::uint32_t reported = 0;
  for (const std::uint32_t entries : sizes) {
    Report(host, reported, entries - reported);
    reported = entries;
    const auto file = WaitForLines(host, entries).path;
    const std::string staticName = "entries-" + std::to_string(entries) + ".log";
    std::filesystem::copy_file(file, staticRoot / staticName,
                               std::filesystem::copy_options::overwrite_existing);

    ListingFigures figure{.Entries = entries};
    if (!ResetPeak(host.Pid())) Fail("cannot reset zelto-host's peak resident size");
    figure.StartKilobytes = PeakKilobytes(host.Pid());
    const double cpuBefore = ProcessCpuSeconds(host.Pid());
    auto begin = Clock::now();
    const HttpAnswer listed = HttpGet(host.Port(), "/zelto-log", "<z:entry>");
    figure.PerSecond = Rate(entries, Clock::now() - begin);
    figure.CpuSeconds = ProcessCpuSeconds(host.Pid()) - cpuBefore;
    figure.PeakKilobytes = PeakKilobytes(host.Pid());
    if (listed.Status != 200 || !listed.Complete || listed.Count != entries) {
      Fail("the listing of " + std::to_string(entries) + " entries gave status " +
           std::to_string(listed.Status) + " and " + std::to_string(listed.Count) + " entries");
    }

    begin = Clock::now();
    const HttpAnswer served = HttpGet(host.Port(), "/" + staticName, "\n");
    figure.StaticPerSecond = Rate(entries, Clock::now() - begin);
    if (served.Status != 200 || !served.Complete || served.Count != entries) {
      Fail("the static file of " + std::to_string(entries) + " entries was not served whole");
    }
    figures.push_back(figure);
  }
  return figures;
}

}  // namespace zelto::bench
