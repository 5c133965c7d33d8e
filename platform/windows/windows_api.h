// Windows: the real system headers, with the few adjustments that let the portable code name
// the same calls with the same types as on POSIX.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
// COM interfaces as C records whose first field is lpVtbl, the form the POSIX side declares;
// the C++ form would make IUnknown a class with virtual functions.
#ifndef CINTERFACE
#define CINTERFACE
#endif
#include <windows.h>

// After windows.h, whose definitions they expect.
#include <objbase.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>

// The host interfaces have slots named like these macros of the system headers; the module and
// the framework never mean the macros.
#undef CreateEvent
#undef CopyMemory
#undef ZeroMemory

// The runtime's default struct _stat has a 32-bit size, and _stat fails outright on a file of
// 2 GiB or more; the 64-bit form reports every size, as the POSIX side does.
#undef _stat
#define _stat _stat64

// UTF-16 text is char16_t everywhere; the system's WCHAR is wchar_t, 16 bits wide here too.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

inline int WideCharToMultiByte(UINT codePage, DWORD flags, const char16_t* wide, int wideCount,
                               char* narrow, int narrowSize, const char* defaultChar,
                               BOOL* usedDefault) {
  return ::WideCharToMultiByte(codePage, flags, reinterpret_cast<const wchar_t*>(wide), wideCount,
                               narrow, narrowSize, defaultChar, usedDefault);
}

inline int MultiByteToWideChar(UINT codePage, DWORD flags, const char* narrow, int narrowCount,
                               char16_t* wide, int wideSize) {
  return ::MultiByteToWideChar(codePage, flags, narrow, narrowCount,
                               reinterpret_cast<wchar_t*>(wide), wideSize);
}

inline int StringFromGUID2(REFGUID guid, char16_t* buffer, int size) {
  return ::StringFromGUID2(guid, reinterpret_cast<wchar_t*>(buffer), size);
}

// The module's log files are C runtime streams, in text mode (the runtime's default) for the
// writer and the line reader, binary for the block reader. A reparse point (a symbolic link or
// a junction) or a directory at path is refused, as the POSIX side refuses a link: a log file
// is a regular file in its directory. The check comes before the open, so a link made in
// between is still followed; the C runtime offers no open that refuses reparse points by itself.
inline FILE* OpenLogFileStream(const char* path, const char* mode) {
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return fopen(path, mode);
}
inline FILE* OpenTextStream(const char* path, const char* mode) {
  return OpenLogFileStream(path, mode);
}
inline FILE* OpenBinaryStream(const char* path) { return OpenLogFileStream(path, "rb"); }
