// The web path of the handler, filled once at host start-up and handed out by Describe.
#pragma once

#include "host/counted_string.h"

namespace zelog {

constexpr std::uint16_t kRegisteredPathBytes = 256;

extern CountedWideString RegisteredPath;

}  // namespace zelog
