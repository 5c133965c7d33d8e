#include "web/json_text.h"

#include <cstdint>
#include <cstring>

#include "logstore/code_page_text.h"
#include "platform/platform.h"
#include "web/word_scan.h"

namespace zelog {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD
constexpr char kHexDigits[] = "0123456789abcdef";

// The escape of an ASCII byte that may not stand in a JSON string as it is, or null.
const char* ShortEscape(unsigned char c) {
  switch (c) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\b':
      return "\\b";
    case '\f':
      return "\\f";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    default:
      return nullptr;
  }
}

// The bytes that stand for themselves in a JSON string and need no UTF-8 check: printable
// ASCII but the quote and the backslash. A run of them is copied in one piece.
struct PlainBytes {
  bool Plain[256];
  constexpr PlainBytes() : Plain() {
    for (int c = 0x20; c < 0x80; ++c) Plain[c] = c != '"' && c != '\\';
  }
};
constexpr PlainBytes kPlainBytes;

}  // namespace

void WriteJsonString(BufferedResponse* response, const char* text) {
  const unsigned codePage = SystemCodePage();
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  const auto length = static_cast<std::uint32_t>(std::strlen(text));
  AppendResponseBytes(response, "\"", 1);
  std::uint32_t run = 0;  // where the bytes not yet appended start
  std::uint32_t position = 0;
  while (length - position >= 8 && WordIsPlain<'"', '\\'>(bytes + position)) position += 8;
  // Fewer than eight bytes left, all of the text before them plain: the word that ends the text.
  if (position < length && length - position < 8 && length >= 8 &&
      WordIsPlain<'"', '\\'>(bytes + length - 8)) {
    position = length;
  }
  while (position < length) {
    if (length - position >= 8 && WordIsPlain<'"', '\\'>(bytes + position)) {
      position += 8;
      continue;
    }
    const unsigned char c = bytes[position];
    if (kPlainBytes.Plain[c]) {
      ++position;
      continue;
    }
    if (c < 0x80) {
      AppendResponseBytes(response, text + run, position - run);
      if (const char* escape = ShortEscape(c)) {
        AppendResponseBytes(response, escape, 2);
      } else {
        const char unicode[6] = {'\\', 'u', '0', '0', kHexDigits[c >> 4], kHexDigits[c & 0xF]};
        AppendResponseBytes(response, unicode, sizeof(unicode));
      }
      run = ++position;
      continue;
    }
    const Utf8Character character = NextUtf8Character(text + position, codePage);
    const bool nonCharacter = character.CodePoint == 0xFFFE || character.CodePoint == 0xFFFF;
    // In a UTF-8 code page a well-formed character stands as it is, in the run.
    const bool same = character.Consumed == character.Length &&
                      std::memcmp(character.Utf8, text + position, character.Length) == 0;
    if (codePage == CP_UTF8 && !nonCharacter && same) {
      position += character.Consumed;
      continue;
    }
    AppendResponseBytes(response, text + run, position - run);
    if (nonCharacter) {
      AppendResponseBytes(response, kReplacement, sizeof(kReplacement) - 1);
    } else {
      AppendResponseBytes(response, character.Utf8, character.Length);
    }
    position += character.Consumed;
    run = position;
  }
  AppendResponseBytes(response, text + run, position - run);
  AppendResponseBytes(response, "\"", 1);
}

}  // namespace zelog
