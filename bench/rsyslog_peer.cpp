/*
 * Runs rsyslogd as a child process and feeds it lines over loopback TCP. The peer's constructor
 * writes a configuration, spawns the daemon and polls for the port file that the configuration
 * asks for; only then does Port() hold the number a RsyslogClient can connect to. The destructor
 * ends and reaps the child, so the clients must have finished sending before the peer goes.
 */
#include "bench/rsyslog_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_root.h"
#include "bench/peak_memory.h"

extern char** environ;

namespace zelto::bench {
namespace {

constexpr const char* kRsyslogd = "/usr/sbin/rsyslogd";

// Lines exactly as they came (the raw message), each into its own batch, so that the file is
// written and flushed once per line: the per-line flush the other contenders make.
std::string Configuration(const std::filesystem::path& directory) {
  const std::string dir = directory.string();
  // Port 0 lets the kernel choose a free port; rsyslogd writes its number to listenPortFileName,
  // where the constructor finds it.
  return "global(workDirectory=\"" + dir +
         "\")\n"
         "module(load=\"imptcp\")\n"
         "template(name=\"raw\" type=\"string\" string=\"%rawmsg%\\n\")\n"
         "ruleset(name=\"bench\" queue.type=\"LinkedList\" queue.dequeueBatchSize=\"1\") {\n"
         "  action(type=\"omfile\" file=\"" +
         dir +
         "/peer.log\" template=\"raw\"\n"
         "         flushOnTXEnd=\"on\" asyncWriting=\"off\")\n"
         "}\n"
         "input(type=\"imptcp\" address=\"127.0.0.1\" port=\"0\" ruleset=\"bench\"\n"
         "      listenPortFileName=\"" +
         dir + "/port\")\n";
}

}  // namespace

RsyslogPeer::RsyslogPeer(const std::filesystem::path& directory) : directory_(directory) {
  std::filesystem::create_directories(directory);
  std::ofstream(directory / "rsyslog.conf") << Configuration(directory);
  // -n keeps rsyslogd in the foreground: the spawned process is then the daemon itself, and pid_
  // serves for the signal, the wait and the memory figure.
  std::vector<std::string> words = {kRsyslogd, "-n",
                                    "-f",      (directory / "rsyslog.conf").string(),
                                    "-i",      (directory / "rsyslogd.pid").string()};
  // These pointers lead into words, which must stay unchanged until posix_spawn has returned.
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int spawned = ::posix_spawn(&pid_, kRsyslogd, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) Fail(std::string("cannot start ") + kRsyslogd);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (port_ == 0) {
    std::ifstream file(directory / "port");
    // Until rsyslogd has written the file the read fails, and 0 keeps the loop going.
    if (!(file >> port_)) port_ = 0;
    if (port_ != 0) break;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      // waitpid has reaped the child, so the number may pass to another process and must not be
      // signalled.
      pid_ = -1;
      Fail("rsyslogd ended at its start");
    }
    if (std::chrono::steady_clock::now() > deadline) Fail("rsyslogd did not listen within 30 s");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

RsyslogPeer::~RsyslogPeer() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

std::uint64_t RsyslogPeer::PeakKilobytes() const { return zelto::bench::PeakKilobytes(pid_); }

RsyslogClient::RsyslogClient(int port) {
  socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (socket_ < 0 ||
      ::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    Fail("cannot connect to rsyslogd");
  }
  // Sends each short line at once instead of holding it back until earlier data is acknowledged.
  const int on = 1;
  ::setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

RsyslogClient::~RsyslogClient() {
  if (socket_ >= 0) ::close(socket_);
}

void RsyslogClient::Send(std::string_view line) {
  std::size_t sent = 0;
  while (sent < line.size()) {
    // send may take only part of the line, so the loop goes on from sent. MSG_NOSIGNAL makes a
    // closed connection an error return here instead of a SIGPIPE that would end the run without a
    // message.
    const ssize_t now = ::send(socket_, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
    if (now <= 0) Fail("a line to rsyslogd was not sent");
    sent += static_cast<std::size_t>(now);
  }
}

}  // namespace zelto::bench
