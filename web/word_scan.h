// The fast path of the text escapers (xml_text, json_text): most texts are plain ASCII, and a
// byte at a time is most of what writing them costs, so they look at eight bytes at once.
#pragma once

#include <cstdint>
#include <cstring>

namespace zelog {

// Whether none of the eight bytes at at is below 0x20, above 0x7F or one of Specials: such a
// word stands in the text as it is, in every code page the system offers.
template <unsigned char... Specials>
inline bool WordIsPlain(const unsigned char* at) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
  std::uint64_t word = 0;
  std::memcpy(&word, at, sizeof(word));
  // A byte below n shows as its high bit in (w - n) & ~w, once no byte has its own high bit
  // set (the first term rules the other case out); a byte equal to c is a byte below 1 in
  // word ^ c.
  const auto below = [](std::uint64_t w, std::uint64_t n) {
    return (w - n * kOnes) & ~w & kHighBits;
  };
  return ((word & kHighBits) | below(word, 0x20) | (below(word ^ (Specials * kOnes), 1) | ...)) ==
         0;
}

}  // namespace zelog
