/*
 * Checks a parsed request head by where its views lie in the raw buffer as well as by their text.
 * CheckRequestHead walks from the end of the version through the fields to the end of the head and
 * returns the first refusal it meets, so a gap that is not a line end stops the walk. CheckFraming
 * runs last, on fields that have all passed.
 */
#include "framework/web_bridge/header_checks.h"

#include <string_view>

namespace zelto {

namespace {

// RFC 9110 section 5.6.2: tchar.
bool IsTokenCharacter(char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool IsToken(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (!IsTokenCharacter(c)) return false;
  }
  return true;
}

// Field values are visible characters, spaces and tabs (RFC 9110 section 5.5).
bool HasControlCharacter(std::string_view value) {
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\t') || byte == 0x7F) return true;
  }
  return false;
}

bool LiesIn(const RequestHead& head, std::string_view text) {
  return text.data() >= head.start && text.data() + text.size() <= head.start + head.size;
}

}  // namespace

Refusal CheckRequestHead(const RequestHead& head) {
  // The two limits come first, so the walk below sees at most 100 fields and 8192 bytes.
  if (head.fields.size() > kMostHeaderFields) {
    return {431, "more than " + std::to_string(kMostHeaderFields) + " header fields"};
  }
  if (head.size > kMostHeaderBytes) {
    return {431, "a request head longer than " + std::to_string(kMostHeaderBytes) + " bytes"};
  }
  // Between two lines lies one line end, LF or CR LF; more means a NUL cut the line short.
  const auto one_line_end = [](const char* from, const char* to) {
    return to - from >= 1 && to - from <= 2;
  };
  if (!LiesIn(head, head.version)) return {400, "a request line that cannot be read"};
  // Starting at the version's end makes the first field's gap the one after the request line.
  const char* previous_end = head.version.data() + head.version.size();
  for (const HeaderLine& field : head.fields) {
    if (!IsToken(field.name)) {
      return {400,
              "a header name that is not a token (a space before its colon, or a folded "
              "line, which is not taken)"};
    }
    // The value must start at least one byte past the name's end, which leaves room for the colon:
    // in "Host:x" the name ends at offset 4 and the value starts at 5.
    if (!LiesIn(head, field.name) || !LiesIn(head, field.value) ||
        field.value.data() <= field.name.data() + field.name.size()) {
      return {400, "a folded header line, which is not taken"};
    }
    if (HasControlCharacter(field.value)) return {400, "a control character in a header value"};
    if (!one_line_end(previous_end, field.name.data())) {
      return {400, "a NUL or stray bytes in the request head"};
    }
    previous_end = field.value.data() + field.value.size();
  }
  // The last line's end, then the blank line's.
  const char* end = head.start + head.size;
  // Two line ends remain here: 2 bytes for LF LF, 4 for CR LF CR LF, 3 when mixed. Without fields,
  // previous_end is still the version's end and the same range holds.
  if (end - previous_end < 2 || end - previous_end > 4) {
    return {400, "a NUL or stray bytes in the request head"};
  }
  return CheckFraming(head.fields);
}

}  // namespace zelto
