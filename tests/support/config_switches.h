// The four logging switches as the framework's configuration store serves them to the module.
#pragma once

#include <array>
#include <optional>

#include "tests/support/platform_root.h"

namespace zelto::testing {

// Writes an INI configuration with the given switches (nullopt: the value is left out) under
// [Zelto\Configuration\ZELOG] into the root and makes the framework's store serve it.
// Order: Log-Success, Log-Informational, Log-Warning, Log-Error.
void UseSwitches(const PlatformRootScope& root, const std::array<std::optional<long>, 4>& switches);
// All four on.
void UseAllSwitchesOn(const PlatformRootScope& root);

}  // namespace zelto::testing
