// The immutable attribute (FS_IMMUTABLE_FL), which even root cannot write past: what a
// read-only directory or an undeletable file looks like to a process running as root.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>

namespace zelto::testing {

// The immutable attribute on a file or directory while in scope: no open for writing, no
// delete, no new file inside.
class Immutable {
 public:
  explicit Immutable(const std::filesystem::path& path) : path_(path) { Set(true); }
  ~Immutable() { Lift(); }
  Immutable(const Immutable&) = delete;
  Immutable& operator=(const Immutable&) = delete;
  void Lift() {
    if (set_) Set(false);
  }
  // Whether the file system under path keeps the attribute and this process may set it
  // (root, or the capability for it).
  static bool Supported(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    int flags = 0;
    const bool works = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                       ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0 && ::geteuid() == 0;
    if (fd >= 0) ::close(fd);
    return works;
  }

 private:
  void Set(bool on) {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0) << path_;
    int flags = 0;
    ASSERT_EQ(::ioctl(fd, FS_IOC_GETFLAGS, &flags), 0);
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    EXPECT_EQ(::ioctl(fd, FS_IOC_SETFLAGS, &flags), 0) << "the file system keeps no attributes";
    ::close(fd);
    set_ = on;
  }
  std::filesystem::path path_;
  bool set_ = false;
};

}  // namespace zelto::testing
