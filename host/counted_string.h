// Counted strings: Length and MaximumLength are byte counts; the text need not end in NUL.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zelog {

struct CountedString {
  std::uint16_t Length;         // bytes of text
  std::uint16_t MaximumLength;  // bytes of buffer
  char* Buffer;
};

struct CountedWideString {
  std::uint16_t Length;         // bytes of UTF-16 text
  std::uint16_t MaximumLength;  // bytes of buffer
  char16_t* Buffer;
};

static_assert(offsetof(CountedString, Buffer) == sizeof(void*));
static_assert(offsetof(CountedWideString, Buffer) == sizeof(void*));

}  // namespace zelog
