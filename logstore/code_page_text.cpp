#include "logstore/code_page_text.h"

#include "host/module_references.h"
#include "platform/platform.h"

namespace zelog {

namespace {

constexpr std::uint32_t kLongestCharacterTail = 3;
constexpr char32_t kReplacement = 0xFFFD;

bool IsContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0u) == 0x80u; }

std::uint32_t Utf8FittingLength(const char* text, std::uint32_t room) {
  // text[room] is the first byte left out; the cut is clean where a character starts.
  for (std::uint32_t back = 0; back <= kLongestCharacterTail && back <= room; ++back) {
    if (!IsContinuationByte(text[room - back])) return room - back;
  }
  return room;
}

// A byte that is no lead byte ends a character, whether it is one on its own or a trail byte;
// the lead-byte values that follow it up to the cut pair off as lead and trail, so an odd run
// ends in a lead byte whose trail byte the cut would leave out. A single-byte code page has no
// lead bytes and is cut at room.
std::uint32_t DoubleByteFittingLength(const char* text, std::uint32_t room, UINT codePage) {
  std::uint32_t leads = 0;
  while (leads < room &&
         IsDBCSLeadByteEx(codePage, static_cast<BYTE>(text[room - 1 - leads])) != FALSE) {
    ++leads;
  }
  return leads % 2 == 1 ? room - 1 : room;
}

std::uint32_t PutUtf8(char32_t c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

Utf8Character Character(std::uint32_t consumed, char32_t codePoint) {
  Utf8Character character = {consumed, 0, codePoint, {}};
  character.Length = PutUtf8(codePoint, character.Utf8);
  return character;
}

// Follows the well-formed UTF-8 byte sequences; a broken one gives U+FFFD for its maximal
// subpart (the lead byte and the continuation bytes that may follow it), as the Unicode
// standard recommends. The NUL is no continuation byte, so nothing past it is read.
Utf8Character NextFromUtf8(const unsigned char* text) {
  const unsigned char lead = text[0];
  std::uint32_t length = 0;
  char32_t value = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return Character(1, kReplacement);
  }
  for (std::uint32_t taken = 1; taken < length; ++taken, low = 0x80, high = 0xBF) {
    if (text[taken] < low || text[taken] > high) return Character(taken, kReplacement);
    value = (value << 6) | (text[taken] & 0x3Fu);
  }
  Utf8Character character = {length, length, value, {}};
  for (std::uint32_t index = 0; index < length; ++index) {
    character.Utf8[index] = static_cast<char>(text[index]);
  }
  return character;
}

// Through the system's own conversion, one character at a time, so that bytes it cannot map
// stand alone as one U+FFFD each and the rest of the text is kept.
Utf8Character NextFromAnsi(const unsigned char* text, UINT codePage) {
  const char* bytes = reinterpret_cast<const char*>(text);
  const bool lead = IsDBCSLeadByteEx(codePage, text[0]) != FALSE && text[1] != 0;
  WCHAR wide[2] = {};
  int units = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, lead ? 2 : 1, wide, 2);
  // A lead byte whose trail byte is no trail byte: the trail byte is read as a character of
  // its own, since it may be markup or a line end.
  if (units <= 0) return Character(1, kReplacement);
  char32_t codePoint = wide[0];
  if (units == 2 && wide[0] >= 0xD800 && wide[0] <= 0xDBFF && wide[1] >= 0xDC00 &&
      wide[1] <= 0xDFFF) {
    codePoint = 0x10000 + ((char32_t{wide[0]} - 0xD800) << 10) + (char32_t{wide[1]} - 0xDC00);
  } else if (units != 1 || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
    codePoint = kReplacement;
  }
  return Character(lead ? 2 : 1, codePoint);
}

}  // namespace

std::uint32_t FittingLength(const char* text, std::uint32_t length, std::uint32_t room) {
  if (length <= room) return length;
  const UINT codePage = GetACP();
  if (codePage == CP_UTF8) return Utf8FittingLength(text, room);
  return DoubleByteFittingLength(text, room, codePage);
}

std::uint32_t CopyTextIntoField(char* field, std::uint32_t fieldBytes, const char* text,
                                std::uint32_t length) {
  const std::uint32_t stored = FittingLength(text, length, fieldBytes - 1);
  IHostServices_CopyMemory(HostServices, field, text, stored);
  field[stored] = '\0';
  return stored;
}

unsigned SystemCodePage() { return GetACP(); }

Utf8Character NextUtf8Character(const char* text, unsigned codePage) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  if (bytes[0] == 0) return {0, 0, 0, {}};
  // Every code page the system offers as its 8-bit one keeps ASCII as it is.
  if (bytes[0] < 0x80) return {1, 1, bytes[0], {text[0]}};
  if (codePage == CP_UTF8) return NextFromUtf8(bytes);
  return NextFromAnsi(bytes, codePage);
}

}  // namespace zelog
