// A fresh platform root per test: its own system directory, LogFiles folder and registry.
#pragma once

#include <filesystem>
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
  // A path under the root, written with backslashes as the module writes them.
  std::string WindowsPath(const std::string& relative) const;
  std::filesystem::path SystemDirectory() const;    // Root()/Windows/System32
  std::filesystem::path LogDirectory() const;       // SystemDirectory()/LogFiles/Zelto
  std::filesystem::path LogFile(int number) const;  // LogDirectory()/zeerror<number>.log

 private:
  std::filesystem::path root_;
  std::string previousRoot_;
};

}  // namespace zelto::testing
