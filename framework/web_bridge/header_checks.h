// The request head as the web library parsed it, checked for what the library lets through: it
// glues a folded line onto the header's name, keeps a space before the colon in the name, cuts
// a value at a NUL without a word, and has no limit of its own on the number of fields. Each
// is refused here, before any route sees the request, so that no other parser in front of the
// server can read the head differently (request smuggling).
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "framework/web_bridge/request_framing.h"
#include "framework/web_bridge/request_guard.h"

namespace zelto {

inline constexpr std::size_t kMostHeaderFields = 100;
inline constexpr std::size_t kMostHeaderBytes = 8 * 1024;

// The head as it lies in the library's buffer: from the request line's first byte through the
// blank line, the request line's version, and its fields in the order they came, each a view
// into that buffer.
struct RequestHead {
  const char* start = nullptr;
  std::size_t size = 0;
  std::string_view version;
  std::span<const HeaderLine> fields;
};

// 431 for more than kMostHeaderFields fields or a head longer than kMostHeaderBytes; 400 for a
// field name that is not a token (a space before the colon, a folded line glued on), a field
// that does not lie in the head as sent (the library's copy of a folded one), a control
// character in a value, or bytes between two lines other than a line end (a NUL, which cuts a
// value short and, at the start of a line, ends the head for the library). Then the framing
// checks of request_framing.h.
Refusal CheckRequestHead(const RequestHead& head);

}  // namespace zelto
