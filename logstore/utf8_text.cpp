#include "logstore/utf8_text.h"

namespace zelog {

namespace {
constexpr std::uint32_t kLongestCharacterTail = 3;

bool IsContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0u) == 0x80u; }
}  // namespace

std::uint32_t Utf8FittingLength(const char* text, std::uint32_t length, std::uint32_t room) {
  if (length <= room) return length;
  // text[room] is the first byte left out; the cut is clean where a character starts.
  for (std::uint32_t back = 0; back <= kLongestCharacterTail && back <= room; ++back) {
    if (!IsContinuationByte(text[room - back])) return room - back;
  }
  return room;
}

}  // namespace zelog
