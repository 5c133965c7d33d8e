// Which requests the web server turns away before any route sees them. The log can be cleared
// through a GET and the listing shows every entry, so a page on another site must not reach
// them through an administrator's browser, neither directly nor by DNS rebinding.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zelto {

// The request headers that decide, each nullopt when the request does not carry it.
struct GuardedHeaders {
  std::optional<std::string_view> host;
  std::optional<std::string_view> origin;
  std::optional<std::string_view> fetch_site;  // Sec-Fetch-Site
};

struct Refusal {
  int status = 0;      // 0: the request may go on
  std::string reason;  // for the body of the refusal
};

// Refused with 403:
// - Sec-Fetch-Site other than same-origin or none: the browser says another site, or another
//   port of this host (same-site), made the request;
// - an Origin other than the listener's own: its scheme (https when it speaks TLS) and the
//   Host header, which a browser sends with the same host and port as the Origin;
// - on a loopback listener, a Host header that names no loopback address nor localhost.
// Requests from programs (no Origin, no Sec-Fetch-Site) pass.
struct Listener {
  bool loopback = false;
  bool tls = false;
};
Refusal CheckRequest(const GuardedHeaders& headers, const Listener& listener);

}  // namespace zelto
