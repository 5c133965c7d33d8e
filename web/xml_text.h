// Text inside the XML answers: converted from the system code page to UTF-8, markup characters
// escaped, and whatever cannot stand in a UTF-8 XML 1.0 document (bytes that form no character,
// control characters but tab, LF and CR) as U+FFFD.
#pragma once

#include <cstddef>

#include "host/web_request.h"

namespace zelog {

// The first piece of every XML answer.
inline constexpr char kXmlDeclaration[] = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n";

// Writes markup that the module wrote itself, as one piece, unchanged.
inline void WriteMarkup(IWebRequest* request, const char* markup) {
  IWebRequest_WriteText(request, markup);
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

// The length of the prefix of text (of length bytes) that may stand in character data as it
// is: ASCII that is neither markup nor a control, and in a UTF-8 code page every well-formed
// character that XML allows. The whole length when nothing in it must change.
std::size_t PlainXmlLength(const char* text, std::size_t length, unsigned codePage);

}  // namespace zelog
