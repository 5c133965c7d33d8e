// Raising a reference count through the host, as both of the module's COM objects do.
#pragma once

#include <atomic>
#include <cstdint>

#include "host/module_references.h"

namespace zelog {

// The host's AtomicIncrement (slot 72) promises to raise the count, not what it returns (a host
// was seen answering a fixed word), so the count is read right after the increment. The read is
// atomic, since other threads raise and lower the same count through the host.
inline std::uint32_t RaiseReferenceCount(std::uint32_t* count) {
  IHostServices_AtomicIncrement(HostServices, count);
  return std::atomic_ref<std::uint32_t>(*count).load(std::memory_order_relaxed);
}

}  // namespace zelog
