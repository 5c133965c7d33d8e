// Calling convention and export markers shared by every vtable slot and export, and the check
// that pins a slot to its place in its vtable.
#pragma once

#include <cstddef>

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

// Fails the build unless Slot is entry N of Vtbl: the host finds each slot by its place alone.
#define ZELOG_SLOT(Vtbl, Slot, N) static_assert(offsetof(Vtbl, Slot) == (N) * sizeof(void*), #Slot)
