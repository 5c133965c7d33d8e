/*
 * Keeps one atomic counter, raised by NoteLogChange and read by LogChangeCount; the static
 * ILogChanges object gives the host the same number through its vtable.
 */
#include "logstore/change_count.h"

#include <atomic>

namespace zelog {

namespace {

std::atomic<std::uint32_t> ChangeCount{0};

StatusCode ZELOG_CALL ChangesQueryInterface(ILogChanges* self, const GUID* iid, void** out) {
  if (out == nullptr) return LOG_E_INVALID_PARAMETER;
  *out = nullptr;
  if (iid == nullptr || (!IsEqualId(iid, &IID_IUnknown) && !IsEqualId(iid, &IID_ILogChanges))) {
    return LOG_E_NO_INTERFACE;
  }
  *out = self;
  return LOG_S_OK;
}

// The object is static: there is nothing to count.
std::uint32_t ZELOG_CALL ChangesAddRef(ILogChanges*) { return 1; }
std::uint32_t ZELOG_CALL ChangesRelease(ILogChanges*) { return 1; }

std::uint32_t ZELOG_CALL ChangesGetChangeCount(ILogChanges*) { return LogChangeCount(); }

// Filled by position, so the order must match ILogChangesVtbl.
const ILogChangesVtbl ChangesVtbl = {
    ChangesQueryInterface,
    ChangesAddRef,
    ChangesRelease,
    ChangesGetChangeCount,
};

ILogChanges Changes = {&ChangesVtbl};

}  // namespace

std::uint32_t LogChangeCount() { return ChangeCount.load(std::memory_order_acquire); }

// Pairs with the acquire load: whoever sees the new count also sees what the caller wrote before
// it.
void NoteLogChange() { ChangeCount.fetch_add(1, std::memory_order_release); }

ILogChanges* LogChanges() { return &Changes; }

}  // namespace zelog
