// Text inside the XML answers: markup characters escaped, and every byte that cannot stand in
// a UTF-8 XML 1.0 document (invalid UTF-8, control characters but tab, LF and CR) as U+FFFD.
#pragma once

#include <cstddef>

#include "host/web_request.h"

namespace zelog {

// The first piece of every XML answer.
inline constexpr char kXmlDeclaration[] = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n";

// One character of the text: how many bytes it spans, and whether those bytes may stand in the
// document as they are. A character that may not is escaped when it is markup and otherwise
// replaced by one U+FFFD, which stands for the whole maximal subpart of an ill-formed sequence
// (the lead byte and the continuation bytes that may follow it), as the Unicode standard
// recommends. Follows the well-formed UTF-8 byte sequences and XML 1.0's Char production. Never
// looks past the NUL: it is no continuation byte.
// The JSON answers use it too, so both formats replace the same bytes.
struct Character {
  std::size_t Length;
  bool Plain;
};
Character ClassifyCharacter(const unsigned char* text);

// Writes markup that the module wrote itself, as one piece, unchanged.
inline void WriteMarkup(IWebRequest* request, const char* markup) {
  request->Vtbl->WriteText(request, markup);
}

// Writes text as character data through WriteText, in as few pieces as it can: a text that
// needs no change goes out as it is, in one piece. An empty text writes nothing, so a chunked
// response never sees a zero-length piece.
void WriteXmlText(IWebRequest* request, const char* text);

// An element of text: its tags and the text between them, each a piece of its own.
inline void WriteXmlElement(IWebRequest* request, const char* open, const char* text,
                            const char* close) {
  WriteMarkup(request, open);
  WriteXmlText(request, text);
  WriteMarkup(request, close);
}

}  // namespace zelog
