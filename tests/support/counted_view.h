// Test texts handed to the module as CountedStrings. No test framework here, so the benchmark
// uses it too.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/counted_string.h"

namespace zelto::testing {

// A CountedString over text, which the caller keeps alive while the module reads it; its
// Length and MaximumLength are the text's size, which must fit 16 bits.
inline zelog::CountedString CountedView(std::string_view text) {
  const auto length = static_cast<std::uint16_t>(text.size());
  return {length, length, const_cast<char*>(text.data())};
}

}  // namespace zelto::testing
