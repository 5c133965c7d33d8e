// The one record behind every kernel HANDLE: a kind, and what waiting on it means.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/posix/posix_api.h"

namespace zelto::platform {

enum class KernelObjectKind : std::uint32_t { Mutex = 0x4D555458, Thread = 0x54485244 };

struct KernelObject {
  KernelObjectKind kind;
  // One for each handle and one for each thread that still runs on the object.
  std::atomic<int> references{1};
};

// The object behind a handle of that kind, or null (and ERROR_INVALID_HANDLE) for any other.
KernelObject* ObjectOfKind(HANDLE handle, KernelObjectKind kind);

// Waits until ready() holds, for at most milliseconds (INFINITE: for ever). False on timeout.
template <typename Ready>
bool WaitUntil(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
               DWORD milliseconds, Ready ready) {
  if (milliseconds == INFINITE) {
    condition.wait(lock, ready);
    return true;
  }
  return condition.wait_for(lock, std::chrono::milliseconds(milliseconds), ready);
}

DWORD WaitForMutex(KernelObject* mutex, DWORD milliseconds);
void ReleaseMutexObject(KernelObject* mutex);  // on the last reference
DWORD WaitForThread(KernelObject* thread, DWORD milliseconds);
void ReleaseThreadObject(KernelObject* thread);  // drops one reference

}  // namespace zelto::platform
