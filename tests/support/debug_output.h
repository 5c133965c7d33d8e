// What the process wrote with OutputDebugStringA since the last take.
#pragma once

#include <algorithm>
#include <string>

#include "platform/posix/platform_control.h"

namespace zelto::testing {

// Up to 1 MiB; a test that writes more takes it in turns.
inline std::string TakeDebugOutput() {
  std::string text(1 << 20, '\0');
  const std::size_t length = PlatformTakeDebugOutput(text.data(), text.size());
  text.resize(std::min(length, text.size() - 1));
  return text;
}

}  // namespace zelto::testing
