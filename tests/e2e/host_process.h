// The real zelto-host as a child process: its standard input a pipe the test writes, its
// standard output a pipe the test reads by lines, its standard error kept in a file.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelto::testing {

// The zelto-host built with the tests.
std::filesystem::path BuiltHostProgram();

class HostProcess {
 public:
  // Starts zelto-host with arguments (the program name not included): the one built with the
  // tests, or program.
  explicit HostProcess(const std::vector<std::string>& arguments);
  HostProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments);
  ~HostProcess();  // kills the process if it still runs
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

  // Reads the start line and takes the port from it. False when the process ends first.
  bool WaitUntilListening(std::chrono::milliseconds timeout = std::chrono::seconds(30));
  int Port() const { return port_; }
  pid_t Pid() const { return pid_; }
  const std::string& StartLine() const { return start_line_; }

  // The next line of standard output, without its line feed; nullopt at the end or timeout.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // Writing to a host that has ended fails quietly: the test process ignores SIGPIPE, while the
  // host starts with the default action for it, as it would from a shell.
  void Write(std::string_view bytes);
  void CloseInput();
  // The host's standard output loses its reader: its next writes there fail with EPIPE.
  void CloseOutput();
  void Signal(int signal);
  // The exit code, or 128 + the signal that ended it; nullopt when it still runs at timeout.
  std::optional<int> Wait(std::chrono::milliseconds timeout = std::chrono::seconds(60));
  std::string ErrorOutput() const;

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string pending_;  // output read but not yet handed out as a line
  std::filesystem::path error_file_;
  std::optional<int> exit_code_;
  int port_ = 0;
  std::string start_line_;
};

// A start that is expected to end by itself, a refused one most often: its exit code as Wait
// gives it and what it wrote to standard error.
struct EndedRun {
  std::optional<int> exit_code;
  std::string errors;
};
EndedRun RunToEnd(const std::vector<std::string>& arguments);

// A fresh directory under the temporary directory, removed when it goes out of scope.
class TemporaryDirectory {
 public:
  TemporaryDirectory();
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace zelto::testing
