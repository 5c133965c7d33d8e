// ILogChanges: the module's count of changes to the log, for a host that answers waiting
// readers itself (host/web_request_deferral.h) and so must know when to ask again.
//
// The module has one such object; it lives as long as the module, so AddRef and Release count
// nothing, and any thread may call it at any time.
#pragma once

#include <cstdint>

#include "host/call.h"
#include "host/identifiers.h"
#include "host/status.h"

namespace zelog {

struct ILogChanges;

struct ILogChangesVtbl {
  StatusCode(ZELOG_CALL* QueryInterface)(ILogChanges* self, const GUID* iid, void** out);  // 0
  std::uint32_t(ZELOG_CALL* AddRef)(ILogChanges* self);                                    // 1
  std::uint32_t(ZELOG_CALL* Release)(ILogChanges* self);                                   // 2
  // A count that moves whenever an entry is queued or the current file is cleared. Its value
  // means something only compared with an earlier one; it wraps.
  std::uint32_t(ZELOG_CALL* GetChangeCount)(ILogChanges* self);  // 3
};

struct ILogChanges {
  const ILogChangesVtbl* Vtbl;
};

ZELOG_SLOT(ILogChangesVtbl, GetChangeCount, 3);

inline std::uint32_t ILogChanges_GetChangeCount(ILogChanges* self) {
  return self->Vtbl->GetChangeCount(self);
}

}  // namespace zelog
