#include "framework/services/locks.h"

#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

namespace zelog {

struct HostLockObject {
  std::mutex guard;
  std::condition_variable released;
  std::thread::id owner;  // guarded by guard; default id: free
  std::uint32_t depth = 0;  // guarded by guard
};

}  // namespace zelog

namespace zelto {

zelog::StatusCode CreateHostLock(zelog::HostLock* lock) {
  if (lock == nullptr) return zelog::HOST_E_INVALID_PARAMETER;
  *lock = new (std::nothrow) zelog::HostLockObject;
  return *lock == nullptr ? zelog::HOST_E_NO_MEMORY : zelog::LOG_S_OK;
}

zelog::StatusCode AcquireHostLock(zelog::HostLock lock, std::uint32_t wait) {
  if (lock == nullptr) return zelog::HOST_E_INVALID_PARAMETER;
  const auto self = std::this_thread::get_id();
  std::unique_lock guard(lock->guard);
  if (lock->depth != 0 && lock->owner == self) {
    ++lock->depth;
    return zelog::LOG_S_OK;
  }
  if (lock->depth != 0 && wait == 0) return zelog::HOST_E_TIMEOUT;
  lock->released.wait(guard, [lock] { return lock->depth == 0; });
  lock->owner = self;
  lock->depth = 1;
  return zelog::LOG_S_OK;
}

void ReleaseHostLock(zelog::HostLock lock) {
  if (lock == nullptr) return;
  // Notified under the guard: the next holder may destroy the lock as soon as it has it, so
  // nothing of it may be touched after the guard is let go.
  std::lock_guard guard(lock->guard);
  if (lock->depth == 0 || lock->owner != std::this_thread::get_id()) return;
  if (--lock->depth != 0) return;
  lock->owner = std::thread::id();
  lock->released.notify_one();
}

void DestroyHostLock(zelog::HostLock lock) { delete lock; }

}  // namespace zelto
