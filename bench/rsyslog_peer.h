// The system logger as a peer: rsyslogd run unprivileged in the foreground with a
// configuration of its own, taking lines over TCP (imptcp) and writing each one to its file
// with a flush of its own (a batch of one message, flushed at the end of each batch).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace zelto::bench {

class RsyslogPeer {
 public:
  // Starts rsyslogd writing into directory/peer.log and waits until it listens on a loopback
  // port; exits with a message when it does not start.
  explicit RsyslogPeer(const std::filesystem::path& directory);
  ~RsyslogPeer();  // stops rsyslogd
  RsyslogPeer(const RsyslogPeer&) = delete;
  RsyslogPeer& operator=(const RsyslogPeer&) = delete;

  int Port() const { return port_; }
  std::filesystem::path File() const { return directory_ / "peer.log"; }
  // rsyslogd's peak resident size so far.
  std::uint64_t PeakKilobytes() const;

 private:
  std::filesystem::path directory_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// A TCP connection to the peer that sends one line per call, as a caller logs it.
class RsyslogClient {
 public:
  explicit RsyslogClient(int port);
  ~RsyslogClient();
  RsyslogClient(const RsyslogClient&) = delete;
  RsyslogClient& operator=(const RsyslogClient&) = delete;
  void Send(std::string_view lineWithFeed);

 private:
  int socket_ = -1;
};

}  // namespace zelto::bench
