// 8-bit text in the system code page, as reporting components hand it over and as the log file
// keeps it: UTF-8 on POSIX, the ANSI code page on Windows. Where such a text may be cut, and
// its characters in UTF-8, which is what every answer declares.
#pragma once

#include <cstdint>

namespace zelog {

// The longest prefix of text (length bytes) that fits room bytes and does not end inside a
// character of the system code page: in UTF-8 no cut inside a sequence, in a double-byte code
// page none between a lead byte and its trail byte, in a single-byte one at room exactly.
// UTF-8 that is broken is cut at room: at most three bytes are given back, so a run of stray
// continuation bytes cannot swallow the whole text.
std::uint32_t FittingLength(const char* text, std::uint32_t length, std::uint32_t room);

// Copies text (length bytes) into a field of fieldBytes with its NUL, cut as above when it is
// longer than the field holds. Gives the number of text bytes stored.
std::uint32_t CopyTextIntoField(char* field, std::uint32_t fieldBytes, const char* text,
                                std::uint32_t length);

// The code page that texts are in, read once per text by those who convert it.
unsigned SystemCodePage();

// One character of a NUL-terminated text, in UTF-8. Bytes that form no character of the code
// page (broken UTF-8 by its maximal subparts, a lead byte without its trail byte, a byte the
// code page does not map) become one U+FFFD each.
struct Utf8Character {
  std::uint32_t Consumed;  // bytes of the text it spans; 0 at the NUL
  std::uint32_t Length;    // bytes in Utf8
  char32_t CodePoint;
  char Utf8[4];
};

// The character that starts at text, in codePage (SystemCodePage()). Never reads past the NUL.
Utf8Character NextUtf8Character(const char* text, unsigned codePage);

}  // namespace zelog
