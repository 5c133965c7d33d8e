/*
 * Defines an empty counted string over a static buffer of 128 units.
 */
#include "common/registered_path.h"

namespace zelog {

namespace {
char16_t RegisteredPathBuffer[kRegisteredPathBytes / sizeof(char16_t)];
}

CountedWideString RegisteredPath = {0, kRegisteredPathBytes, RegisteredPathBuffer};

}  // namespace zelog
