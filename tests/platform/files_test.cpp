// The platform root, the system directory and the file calls, with backslash paths.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "platform/posix/platform_control.h"
#include "tests/support/file_bytes.h"
#include "tests/support/platform_root.h"

namespace zelto::testing {
namespace {

// Runs the Windows file calls against a POSIX directory tree and checks results, error codes and
// the files left behind. PlatformRootScope supplies the directory; WindowsPath turns a name under
// it into the path handed to the call under test, while std::filesystem looks at the same file
// through Root(). Error codes are read right after the failing call, since a later call may
// replace them.
TEST(Root, SystemDirectoryFollowsTheRootWithWindowsBufferRules) {
  PlatformRootScope root;
  const std::string expected = root.Root().string() + "/Windows/System32";
  EXPECT_TRUE(std::filesystem::is_directory(root.Root() / "Windows/System32/LogFiles"));
  char buffer[512];
  EXPECT_EQ(GetSystemDirectoryA(buffer, sizeof buffer), expected.size());
  EXPECT_EQ(buffer, expected);

  // Too small, even by the NUL alone: the size needed with the NUL, and nothing written.
  std::memset(buffer, 'x', sizeof buffer);
  const UINT exact = static_cast<UINT>(expected.size());
  // Success returns the length without the NUL, failure the size needed with it. For a path of 30
  // characters, a size of 30 returns 31 and a size of 31 returns 30.
  EXPECT_EQ(GetSystemDirectoryA(buffer, exact), exact + 1);
  EXPECT_EQ(buffer[0], 'x');
  EXPECT_EQ(GetSystemDirectoryA(buffer, exact + 1), exact);
}

TEST(Root, RelativeRootIsMadeAbsolute) {
  const std::string cwd = std::filesystem::current_path().string();
  // The trailing slash is dropped as well as the current directory put in front.
  PlatformSetRoot("some/dir/");
  EXPECT_EQ(std::string(PlatformGetRoot()), cwd + "/some/dir");
  PlatformSetRoot("/abs/dir");
  EXPECT_STREQ(PlatformGetRoot(), "/abs/dir");
}

TEST(Files, CreateDirectoryGivesWindowsResults) {
  PlatformRootScope root;
  SetLastError(0);
  EXPECT_TRUE(CreateDirectoryA(root.WindowsPath("one").c_str(), nullptr));
  EXPECT_TRUE(std::filesystem::is_directory(root.Root() / "one"));
  EXPECT_FALSE(CreateDirectoryA(root.WindowsPath("one").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // Just the last part of a path is created, so a missing parent is an error of its own and not
  // made on the way.
  EXPECT_FALSE(CreateDirectoryA(root.WindowsPath("missing\\two").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_TRUE(CreateDirectoryA(root.WindowsPath("one\\two\\").c_str(), nullptr));
}

TEST(Files, StatAndUnlink) {
  PlatformRootScope root;
  ASSERT_TRUE(WriteFileBytes(root.Root() / "f.log", "12345"));
  // One hour back, so that a time of creation or of the call cannot pass for the file's
  // modification time.
  std::filesystem::last_write_time(
      root.Root() / "f.log", std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  struct _stat status {};
  ASSERT_EQ(_stat(root.WindowsPath("f.log").c_str(), &status), 0);
  EXPECT_EQ(status.st_size, 5);
  EXPECT_NE(status.st_mode & _S_IFREG, 0u);
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::system_clock::now().time_since_epoch());
  // The 5 seconds absorb the cut to whole seconds and the time the test itself takes.
  EXPECT_NEAR(static_cast<double>(status.st_mtime), static_cast<double>(now.count() - 3600), 5.0);

  ASSERT_EQ(_stat(root.WindowsPath("").c_str(), &status), 0);
  EXPECT_NE(status.st_mode & _S_IFDIR, 0u);

  EXPECT_EQ(_unlink(root.WindowsPath("f.log").c_str()), 0);
  EXPECT_EQ(_stat(root.WindowsPath("f.log").c_str(), &status), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(_unlink(root.WindowsPath("f.log").c_str()), -1);
}

// A log file is a regular file where it is named: a link there is not followed, whatever it
// points at, and a FIFO or a directory is refused without waiting for a peer.
TEST(Files, TextStreamsOpenRegularFilesOnlyAndFollowNoLink) {
  PlatformRootScope root;
  ASSERT_TRUE(WriteFileBytes(root.Root() / "target.txt", "kept\n"));
  std::filesystem::create_symlink(root.Root() / "target.txt", root.Root() / "link.log");
  // Opening this for "w" or "a" through the link would create absent.txt, which is checked for
  // after the loop.
  std::filesystem::create_symlink(root.Root() / "absent.txt", root.Root() / "dangling.log");
  ASSERT_EQ(::mkfifo((root.Root() / "fifo.log").c_str(), 0600), 0);
  std::filesystem::create_directory(root.Root() / "directory.log");
  for (const char* name : {"link.log", "dangling.log", "fifo.log", "directory.log"}) {
    for (const char* mode : {"r", "w", "a"}) {
      SCOPED_TRACE(std::string(name) + " " + mode);
      // Cleared in each round, or the code left by the round before would satisfy the check below.
      SetLastError(0);
      FILE* stream = OpenTextStream(root.WindowsPath(name).c_str(), mode);
      EXPECT_EQ(stream, nullptr);
      if (stream != nullptr) std::fclose(stream);
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }
  }
  // A "w" that followed link.log would have emptied this file.
  EXPECT_EQ(ReadFileBytes(root.Root() / "target.txt"), "kept\n");
  EXPECT_FALSE(std::filesystem::exists(root.Root() / "absent.txt"));

  struct _stat status {};
  ASSERT_EQ(_stat(root.WindowsPath("link.log").c_str(), &status), 0);
  // The link's target is a regular file, so this holds only if the link is not reported as its
  // target.
  EXPECT_NE(status.st_mode & _S_IFMT, _S_IFREG);
  ASSERT_EQ(_stat(root.WindowsPath("target.txt").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & _S_IFMT, _S_IFREG);
}

}  // namespace
}  // namespace zelto::testing
