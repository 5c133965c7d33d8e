/*
 * Splits the raw target before decoding anything. An absolute URL is first cut down to its path
 * and query, so both forms share the same last steps, and only the path is decoded. *target is
 * assigned at the very end, so a failure leaves it untouched.
 */
#include "framework/web_bridge/request_target.h"

#include "framework/web_bridge/ascii_text.h"

namespace zelto {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = AsciiLower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// One pass, so decoded bytes are not decoded again: "%2541" gives "%41". False only for an escaped
// NUL, with *path then holding just the part before it.
bool DecodePath(std::string_view raw, std::string* path) {
  path->clear();
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // An escape needs two characters after the percent sign; "%4" at the end of the text is copied
    // as it stands.
    const int high = raw[i] == '%' && i + 2 < raw.size() ? HexValue(raw[i + 1]) : -1;
    const int low = high >= 0 ? HexValue(raw[i + 2]) : -1;
    if (low < 0) {
      path->push_back(raw[i]);
      continue;
    }
    const char byte = static_cast<char>(high * 16 + low);
    if (byte == '\0') return false;
    path->push_back(byte);
    i += 2;
  }
  return true;
}

// The length of "http://" or "https://" at the start of raw, in any case; 0 when neither.
std::size_t SchemeLength(std::string_view raw) {
  for (const std::string_view scheme : {"http://", "https://"}) {
    if (raw.size() >= scheme.size() &&
        EqualsIgnoringAsciiCase(raw.substr(0, scheme.size()), scheme))
      return scheme.size();
  }
  return 0;
}

}  // namespace

bool ParseRequestTarget(std::string_view raw, RequestTarget* target, std::string* reason) {
  RequestTarget parsed;
  if (const std::size_t scheme = SchemeLength(raw); scheme != 0) {
    const std::size_t end = raw.find_first_of("/?", scheme);
    // When no slash or question mark follows, end is npos; the difference is still huge and substr
    // clamps it to the rest of the text.
    const std::string_view authority = raw.substr(scheme, end - scheme);
    if (authority.empty()) {
      *reason = "the request target names no host";
      return false;
    }
    parsed.authority = std::string(authority);
    // "http://host" and "http://host?q" name the root.
    raw = end == std::string_view::npos ? std::string_view("/") : raw.substr(end);
    // The query is taken here and raw becomes the bare root, so the search for '?' below finds
    // nothing and does not overwrite it.
    if (raw.front() == '?') {
      parsed.query = std::string(raw.substr(1));
      raw = "/";
    }
  }
  if (raw.empty() || raw.front() != '/') {
    *reason = "the request target is neither a path nor an absolute URL";
    return false;
  }
  const std::size_t question = raw.find('?');
  // "/a?" yields an empty query, distinct from the nullopt of "/a".
  if (question != std::string_view::npos) parsed.query = std::string(raw.substr(question + 1));
  if (!DecodePath(raw.substr(0, question), &parsed.path)) {
    *reason = "the request path holds an escaped NUL";
    return false;
  }
  *target = std::move(parsed);
  return true;
}

}  // namespace zelto
