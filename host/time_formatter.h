// ITimeFormatter: the host turns a 64-bit time into text. The module takes one reference at its
// first CreateInstance and calls FormatTime on the worker thread (for each written line) and on
// the web threads; the host must allow calls from several threads at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/call.h"
#include "host/counted_string.h"
#include "host/host_services.h"
#include "host/status.h"

namespace zelog {

struct ITimeFormatter;

struct ITimeFormatterVtbl {
  StatusCode(ZELOG_CALL* QueryInterface)(ITimeFormatter* self, const GUID* iid, void** out);  // 0
  std::uint32_t(ZELOG_CALL* AddRef)(ITimeFormatter* self);                                    // 1
  std::uint32_t(ZELOG_CALL* Release)(ITimeFormatter* self);                                   // 2
  void* Reserved3[1];
  // time: 100-ns intervals since 1601-01-01 UTC, as GetTime gives them. Writes the text into
  // text->Buffer (at most MaximumLength - 1 bytes, so the caller's NUL always fits) and sets
  // Length; the caller stores the NUL at Buffer[Length]. On failure the module writes an empty time
  // and goes on.
  StatusCode(ZELOG_CALL* FormatTime)(ITimeFormatter* self, const std::uint64_t* time,
                                     CountedString* text);  // 4
};

struct ITimeFormatter {
  const ITimeFormatterVtbl* Vtbl;
};

ZELOG_SLOT(ITimeFormatterVtbl, Release, 2);
ZELOG_SLOT(ITimeFormatterVtbl, FormatTime, 4);

// Calls through the vtable, one for each slot the module uses (see host/call.h).
inline std::uint32_t ITimeFormatter_Release(ITimeFormatter* self) {
  return self->Vtbl->Release(self);
}
inline StatusCode ITimeFormatter_FormatTime(ITimeFormatter* self, const std::uint64_t* time,
                                            CountedString* text) {
  return self->Vtbl->FormatTime(self, time, text);
}

}  // namespace zelog
