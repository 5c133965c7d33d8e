// The three slots every interface starts with, and the class factory.
//
// Every object is a record whose first field points to its vtable; the object pointer is the
// first argument of every slot. Results are StatusCodes, as everywhere between host and module.
//
// These are not the platform's IUnknown and IClassFactory (windows.h on Windows,
// platform/posix/posix_api.h elsewhere), although the layout is the same: the vtable pointer
// first, the slots in the same places, and on 32-bit Windows the same __stdcall convention
// (ZELOG_CALL). That sameness is what lets an object cross with a cast: the framework hands the
// host's objects to CoRegisterClassObject, the module takes CoGetClassObject's answer as its
// IClassFactory. What differs is the result type. The platform's slots answer HRESULTs, whose
// failures have the top bit set; ours answer the host's StatusCodes, whose failures have the
// top two bits set (IsFailure), so a COM failure such as E_NOINTERFACE passes for success by
// our rule. Declaring the slots with StatusCode keeps the two rules from meeting in one
// expression: the module speaks StatusCode through every interface and turns it into an
// HRESULT only where a DLL export answers the platform (class_factory.cpp, registration.cpp).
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
  std::uint32_t(ZELOG_CALL* AddRef)(IUnknown* self);                                    // 1
  std::uint32_t(ZELOG_CALL* Release)(IUnknown* self);                                   // 2
};

struct IUnknown {
  const IUnknownVtbl* Vtbl;
};

struct IClassFactory;

struct IClassFactoryVtbl {
  StatusCode(ZELOG_CALL* QueryInterface)(IClassFactory* self, const GUID* iid, void** out);  // 0
  std::uint32_t(ZELOG_CALL* AddRef)(IClassFactory* self);                                    // 1
  std::uint32_t(ZELOG_CALL* Release)(IClassFactory* self);                                   // 2
  StatusCode(ZELOG_CALL* CreateInstance)(IClassFactory* self, IUnknown* outer, const GUID* iid,
                                         void** out);                          // 3
  StatusCode(ZELOG_CALL* LockServer)(IClassFactory* self, std::uint8_t lock);  // 4
};

struct IClassFactory {
  const IClassFactoryVtbl* Vtbl;
};

ZELOG_SLOT(IUnknownVtbl, QueryInterface, 0);
ZELOG_SLOT(IUnknownVtbl, AddRef, 1);
ZELOG_SLOT(IUnknownVtbl, Release, 2);
ZELOG_SLOT(IClassFactoryVtbl, QueryInterface, 0);
ZELOG_SLOT(IClassFactoryVtbl, AddRef, 1);
ZELOG_SLOT(IClassFactoryVtbl, Release, 2);
ZELOG_SLOT(IClassFactoryVtbl, CreateInstance, 3);
ZELOG_SLOT(IClassFactoryVtbl, LockServer, 4);

// Calls through the vtable, one for each slot the module uses (see host/call.h).
inline StatusCode IClassFactory_QueryInterface(IClassFactory* self, const GUID* iid, void** out) {
  return self->Vtbl->QueryInterface(self, iid, out);
}
inline std::uint32_t IClassFactory_AddRef(IClassFactory* self) { return self->Vtbl->AddRef(self); }
inline std::uint32_t IClassFactory_Release(IClassFactory* self) {
  return self->Vtbl->Release(self);
}
inline StatusCode IClassFactory_CreateInstance(IClassFactory* self, IUnknown* outer,
                                               const GUID* iid, void** out) {
  return self->Vtbl->CreateInstance(self, outer, iid, out);
}

}  // namespace zelog
