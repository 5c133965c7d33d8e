/*
 * Formats a 32-bit code into a stack buffer with room for its ten characters and NUL.
 */
#include "framework/services/status_text.h"

#include <cstdio>

namespace zelto {

std::string StatusText(std::uint32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
  return text;
}

}  // namespace zelto
