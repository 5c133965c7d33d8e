/*
 * Makes a uniquely named temporary directory and sets it as the platform root before preparing it;
 * the helpers build paths and files for tests.
 */
#include "tests/platform/test_root.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "platform/posix/platform_control.h"

namespace zelto::testing {

TestRoot::TestRoot() {
  std::string pattern = (std::filesystem::temp_directory_path() / "platform-test-XXXXXX").string();
  // mkdtemp overwrites the X's in place, so it needs a writable copy with its own terminator.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) ADD_FAILURE() << "cannot make a temporary directory";
  root_ = buffer.data();
  PlatformSetRoot(root_.c_str());
  EXPECT_EQ(PlatformPrepareRoot(), 0);
}

TestRoot::~TestRoot() {
  if (!::testing::Test::HasFailure()) {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
}

std::string TestRoot::WindowsPath(const std::string& relative) const {
  std::string path = root_.string() + "\\" + relative;
  // Starts past the root, whose slashes stay: "a/b" under /tmp/r gives /tmp/r\a\b.
  std::replace(path.begin() + static_cast<std::ptrdiff_t>(root_.string().size()), path.end(), '/', '\\');
  return path;
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace zelto::testing
