// ILogSink: where components report entries.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/call.h"
#include "host/counted_string.h"
#include "host/host_services.h"
#include "host/status.h"

namespace zelog {

// 0 success, 1 informational, 2 warning, 3 error; other values are carried as given.
using EntryType = std::uint32_t;

struct ILogSink;

struct ILogSinkVtbl {
  StatusCode(ZELOG_CALL* QueryInterface)(ILogSink* self, const GUID* iid, void** out);  // 0
  std::uint32_t(ZELOG_CALL* AddRef)(ILogSink* self);                                    // 1
  std::uint32_t(ZELOG_CALL* Release)(ILogSink* self);                                   // 2
  // information may be null.
  StatusCode(ZELOG_CALL* WriteEntry)(ILogSink* self, EntryType type, const CountedString* source,
                                     const CountedString* status,
                                     const CountedString* information);  // 3
};

struct ILogSink {
  const ILogSinkVtbl* Vtbl;
};

ZELOG_SLOT(ILogSinkVtbl, WriteEntry, 3);

}  // namespace zelog
