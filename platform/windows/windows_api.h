// Windows: the real system headers, plus the one call the module names by purpose.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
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

// The module's log files are C runtime streams in text mode, the runtime's default.
inline FILE* OpenTextStream(const char* path, const char* mode) { return fopen(path, mode); }
