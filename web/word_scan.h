// Looking at eight bytes at once, for the loops that go through a text or a block byte by byte
// and find what they look for rarely: the escapers (xml_text, json_text), whose texts are
// mostly plain ASCII, and the paged reader's search for line starts.
#pragma once

#include <cstdint>
#include <cstring>

namespace zelog {

namespace word_scan {

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

inline std::uint64_t WordAt(const void* at) {
  std::uint64_t word = 0;
  std::memcpy(&word, at, sizeof(word));
  return word;
}

// Nonzero when a byte of word is below n (1 to 0x80), once no byte of word has its high bit
// set; exact for n = 1, a zero byte, whatever the bytes.
constexpr std::uint64_t BytesBelow(std::uint64_t word, std::uint64_t n) {
  return (word - n * kOnes) & ~word & kHighBits;
}

}  // namespace word_scan

// Whether none of the eight bytes at at is below 0x20, above 0x7F or one of Specials: such a
// word stands in the text as it is, in every code page the system offers.
template <unsigned char... Specials>
inline bool WordIsPlain(const unsigned char* at) {
  using namespace word_scan;
  const std::uint64_t word = WordAt(at);
  // A byte equal to c is a zero byte in word ^ c.
  return ((word & kHighBits) | BytesBelow(word, 0x20) |
          (BytesBelow(word ^ (Specials * kOnes), 1) | ...)) == 0;
}

// Whether one of the eight bytes at at is c.
inline bool WordHasByte(const void* at, unsigned char c) {
  using namespace word_scan;
  return BytesBelow(WordAt(at) ^ (c * kOnes), 1) != 0;
}

}  // namespace zelog
