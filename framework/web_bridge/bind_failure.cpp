/*
 * Learns why an address cannot be bound by binding a throwaway socket to it, then turns the errno
 * into advice for the operator.
 */
#include "framework/web_bridge/bind_failure.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace zelto {

namespace {

// The errno of binding a fresh TCP socket to address, 0 when it binds.
int BindError(const ListenAddress& address) {
  sockaddr_storage storage = {};
  socklen_t size = 0;
  // An address that cannot be converted is reported as EINVAL, which ends up in the default case
  // below.
  if (!SocketAddressOf(address, &storage, &size)) return EINVAL;
  const int probe = ::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return errno;
  const int on = 1;
  ::setsockopt(probe, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  const int bound = ::bind(probe, reinterpret_cast<const sockaddr*>(&storage), size);
  // Read before close, which may overwrite errno.
  const int error = bound == 0 ? 0 : errno;
  ::close(probe);
  return error;
}

}  // namespace

std::string BindFailureReason(const ListenAddress& address) {
  const int error = BindError(address);
  const bool v6 = address.host.find(':') != std::string::npos;
  // A colon in the host marks IPv6, which needs brackets to set it apart from the port: "::1"
  // gives "--listen [::1]:0".
  const std::string host = v6 ? "[" + address.host + "]" : address.host;
  const std::string choose =
      "choose another with --listen " + host + ":PORT, or --listen " + host + ":0 for a free one";
  switch (error) {
    case 0:
      return {};
    case EADDRINUSE:
      return "port " + std::to_string(address.port) + " is in use by another program; " + choose;
    case EACCES:
      return "port " + std::to_string(address.port) +
             " needs privileges this user lacks (ports below 1024 do); " + choose;
    case EADDRNOTAVAIL:
      return host +
             " is not an address of this machine; expected one of its own addresses, "
             "such as 127.0.0.1";
    // Other errors, including a failure to create the socket at all, show the system's own text
    // without a suggestion.
    default:
      return std::generic_category().message(error);
  }
}

}  // namespace zelto
