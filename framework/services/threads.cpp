/*
 * Runs host threads on platform threads and gives each a small id. CreateHostThread passes a
 * heap-allocated ThreadStart to RunHostThread, which frees it and notes the id in a thread-local
 * that ExitHostThread compares against. The caller's HostThreadObject is a separate allocation
 * that lives until CloseHostThread, so the thread and its handle may end in either order.
 */
#include "framework/services/threads.h"

#include <atomic>
#include <new>

#include "framework/services/timeouts.h"
#include "host/call.h"
#include "platform/platform.h"

namespace zelog {

struct HostThreadObject {
  HANDLE handle;
  std::uint32_t id;
};

}  // namespace zelog

namespace zelto {
namespace {

struct ThreadStart {
  zelog::HostThreadEntry entry;
  std::uint32_t id;
  std::uint32_t argument;
};

std::atomic<std::uint32_t> nextThreadId{1};
// The host id of the calling thread; 0 on threads the host did not start.
thread_local std::uint32_t currentThreadId = 0;

// Holds nothing that needs tearing down: ExitThread may end the thread inside entry.
DWORD ZELOG_CALL RunHostThread(void* parameter) {
  // Copied and freed before entry runs, since an ExitThread inside entry would never come back to
  // a later delete.
  const ThreadStart start = *static_cast<ThreadStart*>(parameter);
  delete static_cast<ThreadStart*>(parameter);
  currentThreadId = start.id;
  start.entry(start.id, start.argument);
  return 0;
}

}  // namespace

zelog::StatusCode CreateHostThread(std::uint32_t /*flags*/, zelog::HostThreadEntry entry,
                                   std::uint32_t argument, zelog::HostThread* thread) {
  if (entry == nullptr || thread == nullptr) return zelog::HOST_E_INVALID_PARAMETER;
  *thread = nullptr;
  auto* record = new (std::nothrow) zelog::HostThreadObject{nullptr, 0};
  if (record == nullptr) return zelog::HOST_E_NO_MEMORY;
  std::uint32_t id = nextThreadId.fetch_add(1, std::memory_order_relaxed);
  // After id 0xFFFFFFFF the counter wraps to 0, which marks threads the host did not start, so 0
  // is passed over.
  if (id == 0) id = nextThreadId.fetch_add(1, std::memory_order_relaxed);
  auto* start = new (std::nothrow) ThreadStart{entry, id, argument};
  if (start == nullptr) {
    delete record;
    return zelog::HOST_E_NO_MEMORY;
  }
  record->id = id;
  record->handle = ::CreateThread(nullptr, 0, RunHostThread, start, 0, nullptr);
  if (record->handle == nullptr) {
    // No thread came into being to free start, so it is freed here together with the record.
    delete start;
    delete record;
    return zelog::HOST_E_UNAVAILABLE;
  }
  *thread = record;
  return zelog::LOG_S_OK;
}

void CloseHostThread(zelog::HostThread thread) {
  if (thread == nullptr) return;
  ::CloseHandle(thread->handle);
  delete thread;
}

void ExitHostThread(std::uint32_t first, std::uint32_t code) {
  // Without the test for 0, a thread the host did not start would match its own currentThreadId of
  // 0 and be ended.
  if (first == 0 || first != currentThreadId) return;
  ::ExitThread(code);
}

zelog::StatusCode WaitHostThread(zelog::HostThread thread, std::uint32_t timeout) {
  if (thread == nullptr) return zelog::HOST_E_INVALID_PARAMETER;
  const DWORD result =
      ::WaitForSingleObjectEx(thread->handle, HostUnitsToMilliseconds(timeout), FALSE);
  if (result == WAIT_OBJECT_0) return zelog::LOG_S_OK;
  if (result == WAIT_TIMEOUT) return zelog::HOST_E_TIMEOUT;
  return zelog::HOST_E_UNAVAILABLE;
}

}  // namespace zelto
