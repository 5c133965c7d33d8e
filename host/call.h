// Calling convention and export markers shared by every vtable slot and export.
#pragma once

#if defined(_WIN32) && !defined(_WIN64)
#define ZELOG_CALL __stdcall
#else
#define ZELOG_CALL
#endif

#if defined(_WIN32)
#define ZELOG_EXPORT
#else
#define ZELOG_EXPORT __attribute__((visibility("default")))
#endif
