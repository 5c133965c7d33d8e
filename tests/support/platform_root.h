// A fresh platform root per test: its own system directory, LogFiles folder and registry.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/file_bytes.h"

namespace zelto::testing {

class PlatformRootScope {
 public:
  // Makes a new directory under the temporary directory, sets it as the platform root and
  // prepares it (Windows/System32/LogFiles). Removes it afterwards unless the test failed.
  PlatformRootScope();
  ~PlatformRootScope();
  PlatformRootScope(const PlatformRootScope&) = delete;
  PlatformRootScope& operator=(const PlatformRootScope&) = delete;

  const std::filesystem::path& Root() const { return root_; }
  std::filesystem::path SystemDirectory() const;  // Root()/Windows/System32
  std::filesystem::path LogDirectory() const;     // SystemDirectory()/LogFiles/Zelto
  std::filesystem::path LogFile(int number) const;  // LogDirectory()/zeerror<number>.log

 private:
  std::filesystem::path root_;
  std::string previousRoot_;
};

// Writes an INI configuration with the given switches (nullopt: the value is left out) under
// [Zelto\Configuration\ZELOG] into the root and makes the framework's store serve it.
// Order: Log-Success, Log-Informational, Log-Warning, Log-Error.
void UseSwitches(const PlatformRootScope& root, const std::array<std::optional<long>, 4>& switches);
// All four on.
void UseAllSwitchesOn(const PlatformRootScope& root);

}  // namespace zelto::testing
