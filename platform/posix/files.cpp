// Directories and the C runtime's file names that glibc lacks.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/posix/descriptors.h"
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

FILE* OpenBinaryStream(const char* path) {
  if (path == nullptr) {
    errno = EINVAL;
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A regular file only, as the text streams open: see OpenRegularFile.
  const int fd = zelto::platform::OpenRegularFile(PosixPath(path).c_str(), O_RDONLY);
  FILE* file = fd < 0 ? nullptr : fdopen(fd, "rb");
  if (file == nullptr) {
    const int error = errno;
    if (fd >= 0) close(fd);
    zelto::platform::SetLastErrorFromErrno(error);
    errno = error;
  }
  return file;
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

int _fseeki64(FILE* stream, std::int64_t offset, int origin) {
  return fseeko64(stream, static_cast<off64_t>(offset), origin);
}

std::int64_t _ftelli64(FILE* stream) { return static_cast<std::int64_t>(ftello64(stream)); }
