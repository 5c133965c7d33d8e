// A fresh platform root for one test, removed afterwards unless the test failed.
#pragma once

#include <filesystem>
#include <string>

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

std::string ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::string& bytes);
// Debug output since the last take.
std::string TakeDebugOutput();

}  // namespace zelto::testing
