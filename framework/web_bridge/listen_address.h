// Where the web server listens, and which names count as this machine's loopback.
#pragma once

#include <sys/socket.h>

#include <string>
#include <string_view>

namespace zelto {

struct ListenAddress {
  std::string host;  // an IPv4 address, or an IPv6 address without brackets
  int port = 0;      // 0: the system chooses
  bool loopback = false;
};

// "HOST:PORT" with HOST an IPv4 address, "[IPv6]" or localhost (taken as 127.0.0.1) and PORT a
// decimal number up to 65535. False with a message that quotes the text otherwise.
bool ParseListenAddress(std::string_view text, ListenAddress* address, std::string* error);

// The address as the socket calls take it; false when host is not a numeric address.
bool SocketAddressOf(const ListenAddress& address, sockaddr_storage* storage, socklen_t* size);

// 127.0.0.0/8, ::1 (bracketed or not) and localhost, without regard to case.
bool IsLoopbackHost(std::string_view host);

// The host part of a Host header or of an origin's authority: "[::1]:8080" gives "[::1]",
// "localhost:80" gives "localhost".
std::string_view HostOfAuthority(std::string_view authority);

}  // namespace zelto
