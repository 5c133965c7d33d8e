#include "framework/services/locks.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include "framework/services/spin_wait.h"

namespace zelog {

// The lock word is taken with one atomic exchange when it is free, so a lock that is held only
// for a few list operations costs no system call. A thread that finds it held spins briefly and
// then sleeps on the condition variable; releases wake a sleeper only when there is one.
struct HostLockObject {
  std::atomic<std::uint32_t> held{0};
  std::atomic<std::thread::id> owner{};  // written by the holder only
  std::uint32_t depth = 0;               // read and written by the holder only
  std::atomic<std::uint32_t> sleepers{0};
  // Releases still running: the next holder may destroy the lock as soon as it has it, and
  // DestroyHostLock waits for them before the memory goes.
  std::atomic<std::uint32_t> releasing{0};
  std::mutex guard;
  std::condition_variable released;
};

}  // namespace zelog

namespace zelto {
namespace {

bool TryTake(zelog::HostLockObject* lock) {
  std::uint32_t expected = 0;
  return lock->held.compare_exchange_strong(expected, 1, std::memory_order_seq_cst,
                                            std::memory_order_relaxed);
}

}  // namespace

zelog::StatusCode CreateHostLock(zelog::HostLock* lock) {
  if (lock == nullptr) return zelog::HOST_E_INVALID_PARAMETER;
  *lock = new (std::nothrow) zelog::HostLockObject;
  return *lock == nullptr ? zelog::HOST_E_NO_MEMORY : zelog::LOG_S_OK;
}

zelog::StatusCode AcquireHostLock(zelog::HostLock lock, std::uint32_t wait) {
  if (lock == nullptr) return zelog::HOST_E_INVALID_PARAMETER;
  const auto self = std::this_thread::get_id();
  if (lock->owner.load(std::memory_order_relaxed) == self) {
    ++lock->depth;
    return zelog::LOG_S_OK;
  }
  bool taken = TryTake(lock);
  if (!taken && wait == 0) return zelog::HOST_E_TIMEOUT;
  if (!taken) {
    taken = SpinUntil([lock] {
      return lock->held.load(std::memory_order_relaxed) == 0 && TryTake(lock);
    });
  }
  if (!taken) {
    std::unique_lock guard(lock->guard);
    lock->sleepers.fetch_add(1, std::memory_order_seq_cst);
    while (!TryTake(lock)) lock->released.wait(guard);
    lock->sleepers.fetch_sub(1, std::memory_order_relaxed);
  }
  lock->owner.store(self, std::memory_order_relaxed);
  lock->depth = 1;
  return zelog::LOG_S_OK;
}

void ReleaseHostLock(zelog::HostLock lock) {
  if (lock == nullptr) return;
  if (lock->owner.load(std::memory_order_relaxed) != std::this_thread::get_id()) return;
  if (--lock->depth != 0) return;
  lock->releasing.fetch_add(1, std::memory_order_seq_cst);
  lock->owner.store(std::thread::id(), std::memory_order_relaxed);
  lock->held.store(0, std::memory_order_seq_cst);
  // A sleeper counted itself before its last try, so either it sees the lock free or it is
  // counted here and woken.
  if (lock->sleepers.load(std::memory_order_seq_cst) != 0) {
    std::lock_guard guard(lock->guard);
    lock->released.notify_one();
  }
  lock->releasing.fetch_sub(1, std::memory_order_release);
}

void DestroyHostLock(zelog::HostLock lock) {
  if (lock == nullptr) return;
  while (lock->releasing.load(std::memory_order_acquire) != 0) std::this_thread::yield();
  delete lock;
}

}  // namespace zelto
