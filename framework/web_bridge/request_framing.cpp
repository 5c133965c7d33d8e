/*
 * Goes through the headers once, refusing repeats and malformed lengths on the way and remembering
 * the length and the coding. Rules that involve both wait until after the loop, because the two
 * headers may come in either order.
 */
#include "framework/web_bridge/request_framing.h"

#include <optional>

#include "framework/web_bridge/ascii_text.h"

namespace zelto {

namespace {

bool IsDecimal(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

Refusal CheckFraming(std::span<const HeaderLine> headers) {
  int hosts = 0;
  int codings = 0;
  std::optional<std::string_view> length;
  std::optional<std::string_view> coding;
  for (const HeaderLine& header : headers) {
    if (EqualsIgnoringAsciiCase(header.name, "Host")) {
      if (++hosts > 1) return {400, "more than one Host header"};
    } else if (EqualsIgnoringAsciiCase(header.name, "Content-Length")) {
      if (!IsDecimal(header.value)) return {400, "Content-Length is not a number"};
      // Compared as text, not as numbers: "5" twice passes, while "5" and "05" are refused.
      if (length && *length != header.value) return {400, "Content-Length headers disagree"};
      length = header.value;
    } else if (EqualsIgnoringAsciiCase(header.name, "Transfer-Encoding")) {
      if (++codings > 1) return {400, "more than one Transfer-Encoding header"};
      coding = header.value;
    }
  }
  if (coding && length) return {400, "both Content-Length and Transfer-Encoding"};
  // The whole value must be the one word, so a list such as "gzip, chunked" is refused too.
  if (coding && !EqualsIgnoringAsciiCase(*coding, "chunked")) {
    return {400, "a Transfer-Encoding other than chunked"};
  }
  return {};
}

}  // namespace zelto
