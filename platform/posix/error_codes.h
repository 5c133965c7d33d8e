// The one translation of POSIX errors into Windows error codes that every file here uses, so
// callers only ever see GetLastError values.
#pragma once

#include "platform/posix/posix_api.h"

namespace zelto::platform {

// notFound is what ENOENT means to the caller: a missing file, or a missing directory above it.
DWORD WindowsErrorFromErrno(int error, DWORD notFound = ERROR_FILE_NOT_FOUND);
// SetLastError(WindowsErrorFromErrno(error, notFound)).
void SetLastErrorFromErrno(int error, DWORD notFound = ERROR_FILE_NOT_FOUND);

}  // namespace zelto::platform
