/*
 * Copies, compares and sets up counted strings, whose Length and MaximumLength count bytes even
 * for wide text. Both copy functions share CopyText and differ in the unit size they pass, 1 or 2
 * bytes. InitCountedWide copies no text: its result points at the caller's characters, which must
 * outlive it.
 */
#include "framework/services/counted_strings.h"

#include <algorithm>
#include <cstring>

namespace zelto {
namespace {

template <typename CountedText>
zelog::StatusCode CopyText(CountedText* destination, const CountedText* source, std::size_t unit) {
  if (destination == nullptr || source == nullptr) return zelog::HOST_E_INVALID_PARAMETER;
  if (source->Length != 0 && source->Buffer == nullptr) return zelog::HOST_E_INVALID_PARAMETER;
  if (destination->MaximumLength != 0 && destination->Buffer == nullptr) {
    return zelog::HOST_E_INVALID_PARAMETER;
  }
  std::size_t count = std::min<std::size_t>(source->Length, destination->MaximumLength);
  // Keeps a wide unit from being split: 10 bytes of text into room for 7 copies 6.
  count -= count % unit;
  auto* target = reinterpret_cast<unsigned char*>(destination->Buffer);
  // The buffers may overlap, hence memmove; with nothing to copy, either pointer may be null.
  if (count != 0) std::memmove(target, source->Buffer, count);
  destination->Length = static_cast<std::uint16_t>(count);
  // Six bytes of wide text in an 8-byte buffer get a NUL; in a 6-byte buffer they stay
  // unterminated, and the copy still succeeds.
  if (count + unit <= destination->MaximumLength) std::memset(target + count, 0, unit);
  return count < source->Length ? zelog::HOST_E_BUFFER_TOO_SMALL : zelog::LOG_S_OK;
}

char16_t FoldAscii(char16_t c) {
  return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
}

}  // namespace

zelog::StatusCode CopyCounted(zelog::CountedString* destination,
                              const zelog::CountedString* source) {
  return CopyText(destination, source, 1);
}

zelog::StatusCode CopyCountedWide(zelog::CountedWideString* destination,
                                  const zelog::CountedWideString* source) {
  return CopyText(destination, source, sizeof(char16_t));
}

std::uint8_t EqualCountedWide(const zelog::CountedWideString* a, const zelog::CountedWideString* b,
                              std::uint8_t ignoreCase) {
  if (a == nullptr || b == nullptr) return 0;
  if (a->Length != b->Length) return 0;
  const std::size_t units = a->Length / sizeof(char16_t);
  // Two empty strings are equal even when their buffers are null.
  if (units != 0 && (a->Buffer == nullptr || b->Buffer == nullptr)) return 0;
  for (std::size_t i = 0; i < units; ++i) {
    char16_t x = a->Buffer[i];
    char16_t y = b->Buffer[i];
    if (ignoreCase != 0) {
      x = FoldAscii(x);
      y = FoldAscii(y);
    }
    if (x != y) return 0;
  }
  return 1;
}

void InitCountedWide(zelog::CountedWideString* destination, const char16_t* text) {
  if (destination == nullptr) return;
  destination->Buffer = const_cast<char16_t*>(text);
  if (text == nullptr) {
    destination->Length = 0;
    destination->MaximumLength = 0;
    return;
  }
  // A text too long for 16-bit counts is described up to the last unit that still fits.
  constexpr std::size_t kMaxUnits = 0xFFFE / sizeof(char16_t) - 1;
  std::size_t units = 0;
  while (units < kMaxUnits && text[units] != 0) ++units;
  // The cap of 32766 units keeps MaximumLength at 65534 or less, within 16 bits. The text "ab"
  // gives Length 4 and MaximumLength 6.
  destination->Length = static_cast<std::uint16_t>(units * sizeof(char16_t));
  destination->MaximumLength = static_cast<std::uint16_t>((units + 1) * sizeof(char16_t));
}

}  // namespace zelto
