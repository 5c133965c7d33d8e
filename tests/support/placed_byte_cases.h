// Texts for the escapers' word-at-a-time paths: plain bytes with one byte that must change at
// every position, in texts of 1 to 40 bytes, so that it stands at every distance from either
// end of a word the escaper takes whole.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zelto::testing {

struct PlacedByteCase {
  std::size_t length;
  std::size_t at;
  std::string text;      // length bytes 'p', with the byte at at
  std::string expected;  // the same with the byte's escape in its place
};

inline std::vector<PlacedByteCase> PlacedByteCases(char byte, const std::string& escaped) {
  std::vector<PlacedByteCase> cases;
  for (std::size_t length = 1; length <= 40; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      std::string text(length, 'p');
      text[at] = byte;
      cases.push_back(
          {length, at, text, std::string(at, 'p') + escaped + std::string(length - at - 1, 'p')});
    }
  }
  return cases;
}

}  // namespace zelto::testing
