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

// Each interface header ends with calls through its vtable, one for each slot the module uses,
// named Interface_Slot and taking the object first: IHostServices_Free(host, block) reads in
// place of host->Vtbl->Free(host, block), as Wine's COBJMACROS read. They are inline functions
// rather than macros: the object's type is checked (a macro would take any record with a slot
// of that name), the object expression is evaluated once, and the names stay in namespace zelog.
// Macros would be needed only if C files included these headers, and none does. They add no
// behaviour: the slot's contract is the comment at the slot. The calling convention is the slot
// pointer's (ZELOG_CALL), so the call through it is __stdcall on 32-bit Windows whatever the
// wrapper's own convention; no wrapper is ever put in a vtable.
