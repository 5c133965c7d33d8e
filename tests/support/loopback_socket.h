// A TCP connection to 127.0.0.1:port over a plain socket: what the tests' HTTP client and the
// benchmark's both stand on. Header-only and free of GTest so that the benchmark, which links
// neither the test support library nor GTest, can include it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zelto::testing {

class LoopbackSocket {
 public:
  // Close-on-exec: the tests and the benchmark start zelto-host, which must not hold our
  // connections open after we close them.
  // source: the loopback address to connect from (127.0.0.2 looks like another client); the
  // system's choice when 0.
  explicit LoopbackSocket(int port, std::uint32_t source = 0)
      : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    if (socket_ >= 0 && source != 0) {
      sockaddr_in from{};
      from.sin_family = AF_INET;
      from.sin_addr.s_addr = htonl(source);
      if (::bind(socket_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
        ::close(socket_);
        socket_ = -1;
        return;
      }
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (socket_ >= 0 &&
        ::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(socket_);
      socket_ = -1;
    }
  }
  ~LoopbackSocket() {
    if (socket_ >= 0) ::close(socket_);
  }
  LoopbackSocket(const LoopbackSocket&) = delete;
  LoopbackSocket& operator=(const LoopbackSocket&) = delete;

  bool Connected() const { return socket_ >= 0; }
  int Descriptor() const { return socket_; }

  // False when not every byte went out.
  bool Send(std::string_view bytes) {
    while (socket_ >= 0 && !bytes.empty()) {
      const ssize_t sent = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return socket_ >= 0;
  }

  // Ends what this side sends (the peer reads the end of the stream); receiving goes on.
  void CloseSending() {
    if (socket_ >= 0) ::shutdown(socket_, SHUT_WR);
  }

  // Appends what arrives to buffer, waiting at most timeout for it (without limit when
  // negative); false at the end of the connection, on an error or when the time passed.
  bool Receive(std::string* buffer,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(-1)) {
    if (socket_ < 0) return false;
    if (timeout.count() >= 0) {
      pollfd ready{socket_, POLLIN, 0};
      if (::poll(&ready, 1, static_cast<int>(timeout.count())) <= 0) return false;
    }
    char piece[1 << 16];
    const ssize_t got = ::recv(socket_, piece, sizeof piece, 0);
    if (got <= 0) return false;
    buffer->append(piece, static_cast<std::size_t>(got));
    return true;
  }

 private:
  int socket_;
};

}  // namespace zelto::testing
