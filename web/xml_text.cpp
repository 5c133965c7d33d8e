#include "web/xml_text.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "logstore/code_page_text.h"
#include "platform/platform.h"
#include "web/word_scan.h"

namespace zelog {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// One piece of changed text; a full buffer goes out and the next piece starts.
constexpr std::size_t kPieceBytes = 1024;

// XML 1.0's Char production: no C0 control but tab, LF and CR, and neither U+FFFE nor U+FFFF.
// Surrogates never come out of NextUtf8Character.
bool IsXmlCharacter(char32_t c) {
  if (c < 0x20) return c == '\t' || c == '\n' || c == '\r';
  return c != 0xFFFE && c != 0xFFFF;
}

bool IsMarkup(char32_t c) { return c == '&' || c == '<' || c == '>' || c == '"'; }

const char* EscapeFor(char32_t c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    default:
      return nullptr;
  }
}

struct PieceBuffer {
  IWebRequest* Request;
  std::size_t Used;
  char Bytes[kPieceBytes];
};

void Flush(PieceBuffer* piece) {
  if (piece->Used == 0) return;
    // Append keeps Used below kPieceBytes, which MinGW's GCC 12 cannot follow through the
    // inlining at -O3 and takes for a write past the end; the warning is wrong only here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
  piece->Bytes[piece->Used] = '\0';
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  WriteMarkup(piece->Request, piece->Bytes);
  piece->Used = 0;
}

void Append(PieceBuffer* piece, const char* bytes, std::size_t count) {
  if (piece->Used + count + 1 > kPieceBytes) Flush(piece);
  for (std::size_t i = 0; i < count; ++i) piece->Bytes[piece->Used++] = bytes[i];
}

std::size_t Length(const char* text) {
  std::size_t length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

}  // namespace

std::size_t PlainXmlLength(const char* text, std::size_t length, unsigned codePage) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  std::size_t position = 0;
  while (length - position >= 8 && WordIsPlain<'&', '<', '>', '"'>(bytes + position)) {
    position += 8;
  }
  // Fewer than eight bytes left, all of the text before them plain: the word that ends the text.
  if (position < length && length - position < 8 && length >= 8 &&
      WordIsPlain<'&', '<', '>', '"'>(bytes + length - 8)) {
    return length;
  }
  while (position < length) {
    if (length - position >= 8 && WordIsPlain<'&', '<', '>', '"'>(bytes + position)) {
      position += 8;
      continue;
    }
    const char32_t lead = bytes[position];
    if (lead < 0x80) {
      if (IsMarkup(lead) || !IsXmlCharacter(lead)) break;
      ++position;
      continue;
    }
    if (codePage != CP_UTF8) break;
    const Utf8Character character = NextUtf8Character(text + position, codePage);
    const bool same = character.Consumed == character.Length &&
                      std::memcmp(character.Utf8, text + position, character.Length) == 0;
    if (!same || !IsXmlCharacter(character.CodePoint)) break;
    position += character.Consumed;
  }
  return position;
}

void WriteXmlText(IWebRequest* request, const char* text) {
  const unsigned codePage = SystemCodePage();
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  std::size_t position = PlainXmlLength(text, std::strlen(text), codePage);
  if (bytes[position] == 0) {
    if (position != 0) WriteMarkup(request, text);
    return;
  }

  // Something must change: build the pieces in a buffer, starting with the plain prefix.
  PieceBuffer piece;
  piece.Request = request;
  piece.Used = 0;
  for (std::size_t i = 0; i < position; ++i) Append(&piece, text + i, 1);
  while (bytes[position] != 0) {
    const Utf8Character character = NextUtf8Character(text + position, codePage);
    if (const char* escape = EscapeFor(character.CodePoint)) {
      Append(&piece, escape, Length(escape));
    } else if (IsXmlCharacter(character.CodePoint)) {
      Append(&piece, character.Utf8, character.Length);
    } else {
      Append(&piece, kReplacement, sizeof(kReplacement) - 1);
    }
    position += character.Consumed;
  }
  Flush(&piece);
}

}  // namespace zelog
