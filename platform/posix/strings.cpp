// The 8-bit string helpers, and the C runtime string names that glibc lacks.
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/posix/posix_api.h"

namespace {

constexpr int kCompareError = INT_MAX;  // what the Windows runtime answers for a null argument

unsigned char FoldAscii(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

}  // namespace

int _stricmp(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) {
    errno = EINVAL;
    return kCompareError;
  }
  const auto* left = reinterpret_cast<const unsigned char*>(a);
  const auto* right = reinterpret_cast<const unsigned char*>(b);
  for (;; ++left, ++right) {
    const int difference = FoldAscii(*left) - FoldAscii(*right);
    if (difference != 0 || *left == '\0') return difference;
  }
}

char* _itoa(int value, char* buffer, int radix) {
  if (buffer == nullptr) {
    errno = EINVAL;
    return buffer;
  }
  if (radix < 2 || radix > 36) {
    errno = EINVAL;
    buffer[0] = '\0';
    return buffer;
  }
  char digits[34];
  int count = 0;
  const bool negative = radix == 10 && value < 0;
  // Radix 10 prints the value with its sign; any other radix prints the 32 bits as unsigned.
  std::uint32_t magnitude =
      negative ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  do {
    const std::uint32_t digit = magnitude % static_cast<std::uint32_t>(radix);
    digits[count++] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
    magnitude /= static_cast<std::uint32_t>(radix);
  } while (magnitude != 0);
  char* out = buffer;
  if (negative) *out++ = '-';
  while (count > 0) *out++ = digits[--count];
  *out = '\0';
  return buffer;
}

char* lstrcpyA(char* destination, const char* source) {
  if (destination == nullptr || source == nullptr) return nullptr;
  return std::strcpy(destination, source);
}

char* lstrcatA(char* destination, const char* source) {
  if (destination == nullptr || source == nullptr) return nullptr;
  return std::strcat(destination, source);
}

int lstrlenA(const char* text) { return text == nullptr ? 0 : static_cast<int>(std::strlen(text)); }
