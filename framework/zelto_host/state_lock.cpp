/*
 * Checks that directories are usable before the host relies on them. LockStateDirectory takes a
 * POSIX record lock on a file and keeps it for the rest of the process, while
 * CheckWritableDirectory creates a probe file and removes it again. Both return false with a
 * message whose cause is worded by Reason from errno.
 */
#include "framework/zelto_host/state_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zelto {

namespace {

std::string Reason(int error) {
  switch (error) {
    case EROFS:
      return "the file system is read-only";
    case EACCES:
    case EPERM:
      return "no permission to write there (" + std::string(std::strerror(error)) + ")";
    case ENOSPC:
      return "the disk is full";
    default:
      return std::strerror(error);
  }
}

}  // namespace

bool LockStateDirectory(const std::filesystem::path& state_dir, std::string* error) {
  const std::filesystem::path path = state_dir / "zelto-host.lock";
  // There is no O_TRUNC here: the PID written by a running holder must survive an attempt that
  // then fails to get the lock. O_NOFOLLOW makes a symbolic link under this name an error.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    *error = "cannot use state directory " + state_dir.string() + ": cannot create " +
             path.filename().string() + " there: " + Reason(errno);
    return false;
  }
  // The braces zero l_start and l_len, and a length of 0 covers the whole file. A record lock
  // belongs to the process: closing any other descriptor of this file in it would drop the lock
  // too.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (::fcntl(fd, F_SETLK, &lock) != 0) {
    // Saved first, since the F_GETLK call and close may overwrite errno.
    const int failure = errno;
    struct flock holder {};
    holder.l_type = F_WRLCK;
    holder.l_whence = SEEK_SET;
    // The holder may end between the two calls; F_GETLK then reports F_UNLCK and the message goes
    // without a PID.
    const bool known = ::fcntl(fd, F_GETLK, &holder) == 0 && holder.l_type != F_UNLCK;
    ::close(fd);
    // POSIX allows either value for a lock that another process holds.
    if (failure == EACCES || failure == EAGAIN) {
      *error = "state directory " + state_dir.string() + " is in use by another zelto-host" +
               (known ? " (PID " + std::to_string(holder.l_pid) + ")" : std::string()) +
               "; stop it or name another directory with --state-dir";
    } else {
      *error = "cannot lock state directory " + state_dir.string() + ": " + Reason(failure);
    }
    return false;
  }
  // The PID is for people; the lock itself is what counts. The descriptor stays open for the
  // life of the process: closing it would let go of the lock.
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) < 0) {
    // A full disk: the lock holds all the same.
  }
  return true;
}

bool CheckWritableDirectory(const std::filesystem::path& directory, const std::string& what,
                            std::string* error) {
  // The PID in the name keeps processes that probe the same directory at once from colliding on
  // O_EXCL.
  const std::filesystem::path probe =
      directory / (".zelto-host-write-check." + std::to_string(::getpid()));
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    *error = "cannot write " + what + " in " + directory.string() + ": " + Reason(errno);
    return false;
  }
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

}  // namespace zelto
