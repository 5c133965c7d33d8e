// The one class factory for CLSID_LogHandler, and the second stage of the start-up that its
// first successful CreateInstance completes (the time formatter, then logging).
#pragma once

#include <atomic>
#include <cstdint>

#include "host/status.h"
#include "host/unknown.h"

namespace zelog {

// Lives for the whole process and is never freed; its counts are never consulted, since
// nothing can ask the module whether it may be unloaded.
struct LogHandlerFactory {
  IClassFactory Face;
  std::uint32_t ReferenceCount;
  std::uint32_t LockCount;
};

extern LogHandlerFactory Factory;

// Read without the module lock by the double-checked set-ups, so stored with release after
// everything they stand for is in place, and loaded with acquire. Never cleared.
extern std::atomic<std::uint8_t> FactoryReady;
extern std::atomic<std::uint8_t> HandlerClassReady;

// Sets the factory up once and answers its QueryInterface. LOG_E_INVALID_PARAMETER for a null
// out pointer; otherwise *out is null unless 0 is returned.
StatusCode GetClassFactory(const GUID* interfaceId, void** out);

}  // namespace zelog
