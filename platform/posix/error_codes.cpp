#include "platform/posix/error_codes.h"

#include <cerrno>

namespace zelto::platform {

DWORD WindowsErrorFromErrno(int error, DWORD notFound) {
  switch (error) {
    case 0:
      return ERROR_SUCCESS;
    case ENOENT:
      return notFound;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EEXIST:
      return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY:
      return ERROR_DIR_NOT_EMPTY;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EBUSY:
      return ERROR_ACCESS_DENIED;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case ENOSPC:
      return ERROR_DISK_FULL;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    default:
      return ERROR_INVALID_PARAMETER;
  }
}

void SetLastErrorFromErrno(int error, DWORD notFound) {
  SetLastError(WindowsErrorFromErrno(error, notFound));
}

}  // namespace zelto::platform
