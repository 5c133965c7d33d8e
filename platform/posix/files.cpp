// Directories and the C runtime's file names that glibc lacks.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/posix/error_codes.h"
#include "platform/posix/open_streams.h"
#include "platform/posix/paths.h"
#include "platform/posix/posix_api.h"

using zelto::platform::PosixPath;

BOOL CreateDirectoryA(const char* path, void* /*security*/) {
  if (path == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (mkdir(PosixPath(path).c_str(), 0777) != 0) {
    // Windows says "path not found" when a directory above the new one is missing.
    zelto::platform::SetLastErrorFromErrno(errno, ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  return TRUE;
}

int _stat(const char* path, struct _stat* status) {
  if (path == nullptr || status == nullptr) {
    errno = EINVAL;
    return -1;
  }
  struct stat posixStatus {};
  if (lstat(PosixPath(path).c_str(), &posixStatus) != 0) return -1;
  status->st_size = static_cast<std::int64_t>(posixStatus.st_size);
  status->st_mtime = static_cast<std::int64_t>(posixStatus.st_mtim.tv_sec);
  // The file-kind and permission bits have the same values in both runtimes.
  status->st_mode = static_cast<std::uint32_t>(posixStatus.st_mode);
  return 0;
}

int _unlink(const char* path) {
  if (path == nullptr) {
    errno = EINVAL;
    return -1;
  }
  const std::string posixPath = PosixPath(path);
  // A file this process holds open as a stream cannot be deleted, as on Windows, where the C
  // runtime opens files without delete sharing.
  if (zelto::platform::IsOpenAsStream(posixPath)) {
    errno = EACCES;
    return -1;
  }
  return unlink(posixPath.c_str());
}
