// Requests whose body two HTTP parsers could frame differently (the shapes of request
// smuggling, RFC 9112 sections 3.2 and 6.3). The web library takes the first of two
// Content-Length or Transfer-Encoding headers, lets Transfer-Encoding win over Content-Length
// without a word, and reads a body of any coding but chunked up to the end of the connection,
// so these are refused before anything reads a body.
#pragma once

#include <span>
#include <string_view>

#include "framework/web_bridge/request_guard.h"

namespace zelto {

struct HeaderLine {
  std::string_view name;
  std::string_view value;
};

// Refused with 400: two Host headers; two Content-Length headers that differ; a Content-Length
// that is not a decimal number; Content-Length beside Transfer-Encoding; two Transfer-Encoding
// headers; a Transfer-Encoding other than chunked.
Refusal CheckFraming(std::span<const HeaderLine> headers);

}  // namespace zelto
