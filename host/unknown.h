// The three slots every interface starts with, and the class factory.
//
// Every object is a record whose first field points to its vtable; the object pointer is the
// first argument of every slot. Results are StatusCodes, as everywhere between host and module.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/call.h"
#include "host/identifiers.h"
#include "host/status.h"

namespace zelog {

struct IUnknown;

struct IUnknownVtbl {
  StatusCode(ZELOG_CALL* QueryInterface)(IUnknown* self, const GUID* iid, void** out);  // 0
  std::uint32_t(ZELOG_CALL* AddRef)(IUnknown* self);                                     // 1
  std::uint32_t(ZELOG_CALL* Release)(IUnknown* self);                                    // 2
};

struct IUnknown {
  const IUnknownVtbl* Vtbl;
};

struct IClassFactory;

struct IClassFactoryVtbl {
  StatusCode(ZELOG_CALL* QueryInterface)(IClassFactory* self, const GUID* iid, void** out);  // 0
  std::uint32_t(ZELOG_CALL* AddRef)(IClassFactory* self);                                     // 1
  std::uint32_t(ZELOG_CALL* Release)(IClassFactory* self);                                    // 2
  StatusCode(ZELOG_CALL* CreateInstance)(IClassFactory* self, IUnknown* outer, const GUID* iid,
                                         void** out);                                        // 3
  StatusCode(ZELOG_CALL* LockServer)(IClassFactory* self, std::uint8_t lock);                // 4
};

struct IClassFactory {
  const IClassFactoryVtbl* Vtbl;
};

static_assert(offsetof(IUnknownVtbl, Release) == 2 * sizeof(void*));
static_assert(offsetof(IClassFactoryVtbl, CreateInstance) == 3 * sizeof(void*));
static_assert(offsetof(IClassFactoryVtbl, LockServer) == 4 * sizeof(void*));

}  // namespace zelog
