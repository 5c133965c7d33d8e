#include "framework/web_bridge/listen_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <charconv>

#include "framework/web_bridge/ascii_text.h"

namespace zelto {

namespace {

// Four decimal octets; the first one in *first.
bool ParseIpv4(std::string_view text, int* first) {
  int octets = 0;
  while (true) {
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    int value = 0;
    // At most three digits keep the value at 999 or less, so from_chars cannot overflow and its
    // result needs no check.
    if (digits == 0 || digits > 3) return false;
    std::from_chars(text.data(), text.data() + digits, value);
    if (value > 255) return false;
    // Written before the remaining octets are checked, so *first means something only when the
    // function returns true.
    if (octets == 0) *first = value;
    ++octets;
    text.remove_prefix(digits);
    if (text.empty()) return octets == 4;
    // "1.2.3.4.5" ends here with text left after four octets; "1.2.3." goes round once more and
    // fails on zero digits.
    if (text.front() != '.' || octets == 4) return false;
    text.remove_prefix(1);
  }
}

bool LooksLikeIpv6(std::string_view text) {
  if (text.find(':') == std::string_view::npos) return false;
  for (char c : text) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex && c != ':' && c != '.') return false;
  }
  return true;
}

}  // namespace

bool IsLoopbackHost(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  if (EqualsIgnoringAsciiCase(host, "localhost") || host == "::1" || host == "0:0:0:0:0:0:0:1") {
    return true;
  }
  int first = 0;
  return ParseIpv4(host, &first) && first == 127;
}

std::string_view HostOfAuthority(std::string_view authority) {
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    // The brackets stay in the result. Without a closing one the whole authority comes back, which
    // IsLoopbackHost does not accept.
    return close == std::string_view::npos ? authority : authority.substr(0, close + 1);
  }
  return authority.substr(0, authority.find(':'));
}

bool ParseListenAddress(std::string_view text, ListenAddress* address, std::string* error) {
  auto refuse = [&](std::string_view why) {
    *error = "cannot use listen address '" + std::string(text) + "': " + std::string(why);
    return false;
  };
  // The last colon, because an IPv6 host has its own: "[::1]:80" splits at offset 5. "[::1]"
  // without a port splits inside the brackets and is refused for its port text "1]".
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return refuse("expected HOST:PORT");
  std::string_view host = text.substr(0, colon);
  const std::string_view port_text = text.substr(colon + 1);

  int port = -1;
  const auto [end, failure] =
      std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  // from_chars stops at the first character it cannot use, so end must reach the end of the text
  // or "80x" would pass as 80. It also accepts a minus sign, hence the test for a negative port.
  if (port_text.empty() || failure != std::errc() || end != port_text.data() + port_text.size() ||
      port < 0 || port > 65535) {
    return refuse("the port must be a number from 1 to 65535, or 0 for a free one");
  }

  // Filled apart from *address, which a refusal therefore leaves as it was.
  ListenAddress parsed;
  parsed.port = port;
  int first = 0;
  if (EqualsIgnoringAsciiCase(host, "localhost")) {
    parsed.host = "127.0.0.1";
  } else if (ParseIpv4(host, &first)) {
    parsed.host = std::string(host);
  } else if (host.size() > 2 && host.front() == '[' && host.back() == ']' &&
             LooksLikeIpv6(host.substr(1, host.size() - 2))) {
    parsed.host = std::string(host.substr(1, host.size() - 2));
  } else {
    return refuse("the host must be an IPv4 address, [IPv6 address] or localhost");
  }
  parsed.loopback = IsLoopbackHost(parsed.host);
  *address = parsed;
  return true;
}

// *storage and *size are written even when the result is false, so use them only after true. *size
// is that of the chosen family's structure, not of the whole storage.
bool SocketAddressOf(const ListenAddress& address, sockaddr_storage* storage, socklen_t* size) {
  *storage = {};
  if (address.host.find(':') != std::string::npos) {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(storage);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(static_cast<std::uint16_t>(address.port));
    *size = sizeof *in6;
    return inet_pton(AF_INET6, address.host.c_str(), &in6->sin6_addr) == 1;
  }
  auto* in4 = reinterpret_cast<sockaddr_in*>(storage);
  in4->sin_family = AF_INET;
  in4->sin_port = htons(static_cast<std::uint16_t>(address.port));
  *size = sizeof *in4;
  return inet_pton(AF_INET, address.host.c_str(), &in4->sin_addr) == 1;
}

}  // namespace zelto
