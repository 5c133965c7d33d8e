// A fresh platform root for one test, removed afterwards unless the test failed.
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/debug_output.h"
#include "tests/support/file_bytes.h"

namespace zelto::testing {

class TestRoot {
 public:
  TestRoot();
  ~TestRoot();
  TestRoot(const TestRoot&) = delete;
  TestRoot& operator=(const TestRoot&) = delete;

  const std::filesystem::path& Path() const { return root_; }
  // A path under the root, written with backslashes as the module writes them.
  std::string WindowsPath(const std::string& relative) const;

 private:
  std::filesystem::path root_;
};

void WriteBytes(const std::filesystem::path& path, const std::string& bytes);

}  // namespace zelto::testing
