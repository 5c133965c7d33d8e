// A request's target as sent, taken apart: the web library hands out only a decoded path and
// decoded arguments, while the handlers get the raw query and the checks need the authority of
// an absolute-form target (RFC 9112 section 3.2).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zelto {

struct RequestTarget {
  std::string path;                      // %-escapes decoded
  std::optional<std::string> query;      // the raw text after '?', nullopt without one
  std::optional<std::string> authority;  // host[:port] of an absolute-form target
};

// Origin form ("/path?query") or absolute form ("http://host:port/path?query", http or https
// in any case). False with the reason for anything else (the asterisk form, a relative path, an
// empty authority) and for a path whose escapes decode to a NUL. An escape that is not one
// ("%zz") stays as it is.
bool ParseRequestTarget(std::string_view raw, RequestTarget* target, std::string* reason);

}  // namespace zelto
