#include "tests/support/platform_root.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <random>
#include <sstream>
#include <vector>

#include "host/identifiers.h"
#include "platform/platform.h"
#include "platform/posix/platform_control.h"

namespace zelto::testing {
namespace {

// Runs of the suites in parallel share the temporary directory; a random token per process and
// a counter within it keep the roots apart, and creation refuses an existing name.
std::filesystem::path NewRootDirectory() {
  static const std::uint64_t processToken =
      std::random_device{}() ^ (std::uint64_t{std::random_device{}()} << 32);
  static std::atomic<unsigned> counter{0};
  for (;;) {
    std::ostringstream name;
    name << "zelto-test-" << std::hex << processToken << "-" << std::dec << counter.fetch_add(1);
    std::filesystem::path path = std::filesystem::temp_directory_path() / name.str();
    if (std::filesystem::create_directory(path)) return path;
  }
}

// A key with every key below it.
void RemoveKeyTree(const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  std::vector<std::string> children;
  for (DWORD index = 0;; ++index) {
    char name[256];
    DWORD size = sizeof(name);
    if (RegEnumKeyExA(key, index, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    children.emplace_back(name, size);
  }
  RegCloseKey(key);
  for (const std::string& child : children) RemoveKeyTree(path + "\\" + child);
  RegDeleteKeyA(HKEY_CLASSES_ROOT, path.c_str());
}

// A new root has an empty registry. Windows has one registry for every test, so what the
// module's registration writes is taken out instead.
void RemoveModuleRegistration() {
  WCHAR wide[64];
  char classId[64];
  if (StringFromGUID2(zelog::CLSID_LogHandler, wide, 64) == 0 ||
      WideCharToMultiByte(CP_ACP, 0, wide, -1, classId, sizeof(classId), nullptr, nullptr) == 0) {
    return;
  }
  for (const std::string& key :
       {std::string("ZELOG.Log"), std::string("ZELOG.Log.1"), "CLSID\\" + std::string(classId)}) {
    RemoveKeyTree(key);
  }
}

}  // namespace

PlatformRootScope::PlatformRootScope()
    : root_(NewRootDirectory()), previousRoot_(PlatformGetRoot()) {
  PlatformSetRoot(root_.string().c_str());
  EXPECT_EQ(PlatformPrepareRoot(), 0) << "cannot prepare the platform root " << root_;
  RemoveModuleRegistration();
}

PlatformRootScope::~PlatformRootScope() {
  PlatformSetRoot(previousRoot_.c_str());
  // A failed test leaves its files behind to be looked at.
  if (::testing::Test::HasFailure()) {
    std::cerr << "platform root kept: " << root_ << "\n";
    return;
  }
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

// Asked of the platform: under the root on POSIX, the system's own on Windows.
std::filesystem::path PlatformRootScope::SystemDirectory() const {
  char directory[MAX_PATH];
  const UINT length = GetSystemDirectoryA(directory, MAX_PATH);
  return std::filesystem::path(std::string(directory, length < MAX_PATH ? length : 0));
}

std::filesystem::path PlatformRootScope::LogDirectory() const {
  return SystemDirectory() / "LogFiles" / "Zelto";
}

std::string PlatformRootScope::WindowsPath(const std::string& relative) const {
  std::string path = root_.string() + "\\" + relative;
  std::replace(path.begin() + static_cast<std::ptrdiff_t>(root_.string().size()), path.end(), '/',
               '\\');
  return path;
}

std::filesystem::path PlatformRootScope::LogFile(int number) const {
  return LogDirectory() / ("zeerror" + std::to_string(number) + ".log");
}

}  // namespace zelto::testing
