#include "logstore/utf8_text.h"

#include "host/module_references.h"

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

std::uint32_t CopyTextIntoField(char* field, std::uint32_t fieldBytes, const char* text,
                                std::uint32_t length) {
  const std::uint32_t stored = Utf8FittingLength(text, length, fieldBytes - 1);
  HostServices->Vtbl->CopyMemory(HostServices, field, text, stored);
  field[stored] = '\0';
  return stored;
}

}  // namespace zelog
