// Windows mutexes: owned by a thread, which may take it again; each wait needs one release.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

#include "platform/posix/kernel_object.h"

namespace zelto::platform {
namespace {

struct MutexObject : KernelObject {
  std::mutex lock;
  std::condition_variable released;
  DWORD owner = 0;  // thread id; 0 when free
  std::uint32_t depth = 0;
};

}  // namespace

DWORD WaitForMutex(KernelObject* object, DWORD milliseconds) {
  auto& mutex = *static_cast<MutexObject*>(object);
  const DWORD self = GetCurrentThreadId();
  std::unique_lock guard(mutex.lock);
  if (mutex.owner == self) {
    ++mutex.depth;
    return WAIT_OBJECT_0;
  }
  if (!WaitUntil(mutex.released, guard, milliseconds, [&] { return mutex.owner == 0; }))
    return WAIT_TIMEOUT;
  mutex.owner = self;
  mutex.depth = 1;
  return WAIT_OBJECT_0;
}

void ReleaseMutexObject(KernelObject* object) {
  auto* mutex = static_cast<MutexObject*>(object);
  mutex->kind = KernelObjectKind{};  // a second close finds no mutex
  delete mutex;
}

}  // namespace zelto::platform

using namespace zelto::platform;

HANDLE CreateMutexA(void* /*security*/, BOOL initialOwner, const char* name) {
  // Named mutexes are shared between processes; nothing here needs them.
  if (name != nullptr) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  auto* mutex = new (std::nothrow) MutexObject();
  if (mutex == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  mutex->kind = KernelObjectKind::Mutex;
  if (initialOwner) {
    mutex->owner = GetCurrentThreadId();
    mutex->depth = 1;
  }
  return mutex;
}

BOOL ReleaseMutex(HANDLE handle) {
  auto* mutex = static_cast<MutexObject*>(ObjectOfKind(handle, KernelObjectKind::Mutex));
  if (mutex == nullptr) return FALSE;
  std::lock_guard guard(mutex->lock);
  if (mutex->owner != GetCurrentThreadId()) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  if (--mutex->depth == 0) {
    mutex->owner = 0;
    mutex->released.notify_one();
  }
  return TRUE;
}
