#include "web/xml_text.h"

#include <cstddef>
#include <cstdint>

namespace zelog {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// One piece of changed text; a full buffer goes out and the next piece starts.
constexpr std::size_t kPieceBytes = 1024;

}  // namespace

Character ClassifyCharacter(const unsigned char* text) {
  const unsigned char lead = text[0];
  if (lead < 0x80) {
    const bool markup = lead == '&' || lead == '<' || lead == '>' || lead == '"';
    const bool control = lead < 0x20 && lead != '\t' && lead != '\n' && lead != '\r';
    return {1, !markup && !control};
  }
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return {1, false};
  }
  if (text[1] < low || text[1] > high) return {1, false};
  for (std::size_t taken = 2; taken < length; ++taken) {
    if (text[taken] < 0x80 || text[taken] > 0xBF) return {taken, false};
  }
  // U+FFFE and U+FFFF are well-formed UTF-8 but no XML characters.
  const bool nonCharacter = lead == 0xEF && text[1] == 0xBF && text[2] >= 0xBE;
  return {length, !nonCharacter};
}

namespace {

const char* EscapeFor(unsigned char c) {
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
  piece->Bytes[piece->Used] = '\0';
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

void WriteXmlText(IWebRequest* request, const char* text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  std::size_t position = 0;
  while (bytes[position] != 0) {
    const Character character = ClassifyCharacter(bytes + position);
    if (!character.Plain) break;
    position += character.Length;
  }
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
    const Character character = ClassifyCharacter(bytes + position);
    if (character.Plain) {
      Append(&piece, text + position, character.Length);
    } else if (const char* escape = EscapeFor(bytes[position])) {
      Append(&piece, escape, Length(escape));
    } else {
      Append(&piece, kReplacement, sizeof(kReplacement) - 1);
    }
    position += character.Length;
  }
  Flush(&piece);
}

}  // namespace zelog
