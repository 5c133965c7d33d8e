// Cutting 8-bit text to a room without splitting a UTF-8 character.
#pragma once

#include <cstdint>

namespace zelog {

// The longest prefix of text (length bytes) that fits room bytes and does not end inside a
// UTF-8 character. Text that is not UTF-8 is cut at room: at most three bytes are given back,
// so a run of stray continuation bytes cannot swallow the whole text.
std::uint32_t Utf8FittingLength(const char* text, std::uint32_t length, std::uint32_t room);

// Copies text (length bytes) into a field of fieldBytes with its NUL, cut as above when it is
// longer than the field holds. Gives the number of text bytes stored.
std::uint32_t CopyTextIntoField(char* field, std::uint32_t fieldBytes, const char* text,
                                std::uint32_t length);

}  // namespace zelog
