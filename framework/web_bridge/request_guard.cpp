/*
 * Applies up to three tests in turn and returns the first refusal; a test whose header is absent
 * is skipped.
 */
#include "framework/web_bridge/request_guard.h"

#include "framework/web_bridge/ascii_text.h"
#include "framework/web_bridge/listen_address.h"

namespace zelto {

Refusal CheckRequest(const GuardedHeaders& headers, const Listener& listener) {
  if (headers.fetch_site && !EqualsIgnoringAsciiCase(*headers.fetch_site, "same-origin") &&
      !EqualsIgnoringAsciiCase(*headers.fetch_site, "none")) {
    return {403, "cross-site requests are refused"};
  }
  if (headers.origin) {
    if (!headers.host ||
        !EqualsIgnoringAsciiCase(*headers.origin, (listener.tls ? "https://" : "http://") +
                                                      std::string(*headers.host))) {
      return {403, "requests from another origin are refused"};
    }
  }
  if (listener.loopback && headers.host && !IsLoopbackHost(HostOfAuthority(*headers.host))) {
    return {403, "this server answers only to a loopback Host"};
  }
  return {};
}

}  // namespace zelto
