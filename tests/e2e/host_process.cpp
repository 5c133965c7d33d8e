/*
 * Runs a child program for tests over two pipes and a temporary file. The constructor spawns it
 * with those as descriptors 0, 1 and 2. ReadLine then gathers output in a buffer until a line feed
 * is found, and WaitUntilListening takes the port from the first such line. Wait reaps the child
 * and stores its exit code, after which Signal and the destructor send no more signals, since the
 * system may reuse the process number.
 */
#include "tests/e2e/host_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "tests/support/platform_root.h"

extern char** environ;

namespace zelto::testing {

TemporaryDirectory::TemporaryDirectory() {
  // mkdtemp writes the chosen name over the X's, so it needs a modifiable string.
  std::string pattern = (std::filesystem::temp_directory_path() / "zelto-e2e-XXXXXX").string();
  path_ = ::mkdtemp(pattern.data());
}

TemporaryDirectory::~TemporaryDirectory() {
  // The error_code overload reports a failed removal without throwing, which a destructor must not
  // do.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path BuiltHostProgram() { return ZELTO_HOST_PATH; }

HostProcess::HostProcess(const std::vector<std::string>& arguments)
    : HostProcess(BuiltHostProgram(), arguments) {}

HostProcess::HostProcess(const std::filesystem::path& program,
                         const std::vector<std::string>& arguments) {
  int input[2], output[2];
  // Close-on-exec keeps the parent's ends out of the child; holding the write end of its own
  // input, it would never see end of file after CloseInput. The dup2 copies at 0 and 1 do not
  // carry the flag. On failure pid_ stays -1.
  if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) return;
  std::string pattern =
      (std::filesystem::temp_directory_path() / "zelto-host-stderr-XXXXXX").string();
  const int error = ::mkstemp(pattern.data());
  error_file_ = pattern;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  posix_spawn_file_actions_adddup2(&actions, error, 2);
  ::signal(SIGPIPE, SIG_IGN);
  // An ignored signal stays ignored across exec, so the child needs SIGPIPE reset explicitly.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  std::vector<std::string> words = {program.string()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  // The pointers lead into words, which must not grow or change from here until the spawn.
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  if (::posix_spawn(&pid_, words[0].c_str(), &actions, &attributes, argv.data(), environ) != 0) {
    pid_ = -1;
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(input[0]);
  ::close(output[1]);
  ::close(error);
  input_ = input[1];
  output_ = output[0];
}

HostProcess::~HostProcess() {
  // Only a child not yet reaped is killed; the Wait that follows collects it so that no zombie
  // remains.
  if (pid_ > 0 && !exit_code_) {
    ::kill(pid_, SIGKILL);
    Wait();
  }
  if (input_ >= 0) ::close(input_);
  if (output_ >= 0) ::close(output_);
  std::error_code ignored;
  std::filesystem::remove(error_file_, ignored);
}

std::optional<std::string> HostProcess::ReadLine(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    // Buffered lines come before any check of time or descriptor. After a read of "a\nb" this
    // returns "a" and keeps "b", which is not handed out until its line feed arrives.
    const std::size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Polling first keeps read from blocking past the deadline. When the child closes its end,
    // poll reports that too and read returns 0.
    pollfd ready{output_, POLLIN, 0};
    if (output_ < 0 || left.count() <= 0 ||
        ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
      return std::nullopt;
    }
    char buffer[4096];
    const ssize_t got = ::read(output_, buffer, sizeof buffer);
    if (got <= 0) return std::nullopt;
    pending_.append(buffer, static_cast<std::size_t>(got));
  }
}

bool HostProcess::WaitUntilListening(std::chrono::milliseconds timeout) {
  const std::optional<std::string> line = ReadLine(timeout);
  if (!line) return false;
  // Kept before parsing, so a test can show a line that was not understood.
  start_line_ = *line;
  // "listening on http://HOST:PORT/ (...)", or https://, HOST an address or [address].
  const std::size_t scheme = line->find("://");
  if (scheme == std::string::npos) return false;
  const std::size_t path = line->find('/', scheme + 3);
  if (path == std::string::npos) return false;
  const std::size_t colon = line->rfind(':', path);
  if (colon == std::string::npos) return false;
  port_ = std::atoi(line->c_str() + colon + 1);
  return port_ > 0;
}

void HostProcess::Write(std::string_view bytes) {
  // A pipe may take only part of the bytes, so the rest is sent again; after an error it is
  // dropped.
  while (input_ >= 0 && !bytes.empty()) {
    const ssize_t sent = ::write(input_, bytes.data(), bytes.size());
    if (sent <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

void HostProcess::CloseInput() {
  if (input_ >= 0) ::close(input_);
  // The -1 keeps the destructor from closing a number that may by then belong to another file.
  input_ = -1;
}

void HostProcess::CloseOutput() {
  if (output_ >= 0) ::close(output_);
  output_ = -1;
}

void HostProcess::Signal(int signal) {
  if (pid_ > 0 && !exit_code_) ::kill(pid_, signal);
}

EndedRun RunToEnd(const std::vector<std::string>& arguments) {
  HostProcess host(arguments);
  // End of input lets a program that reads until then finish.
  host.CloseInput();
  const std::optional<int> code = host.Wait();
  return {code, host.ErrorOutput()};
}

std::optional<int> HostProcess::Wait(std::chrono::milliseconds timeout) {
  // A reaped child cannot be waited for again, so later calls answer from the stored code.
  if (exit_code_ || pid_ <= 0) return exit_code_;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // Exit code 3 is returned as 3, death by SIGKILL (9) as 137.
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return exit_code_;
    }
    if (done < 0 || std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::string HostProcess::ErrorOutput() const { return ReadFileBytes(error_file_); }

}  // namespace zelto::testing
