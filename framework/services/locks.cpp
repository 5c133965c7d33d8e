#include "framework/services/locks.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include "framework/services/spin_wait.h"

namespace zelog {

// The lock word has three states, so that an uncontended take and release cost one atomic
// operation each and no system call: free, held, and held with a sleeper that the release must
// wake. A thread that finds the lock held spins briefly and then sleeps on the condition
// variable. The fields the holder touches share one cache line; the sleepers' machinery has
// lines of its own, so a waiting thread does not pull the holder's line away.
struct HostLockObject {
  alignas(64) std::atomic<std::uint32_t> state{0};
  std::atomic<std::thread::id> owner{};  // written by the holder only
  std::uint32_t depth = 0;               // read and written by the holder only
  // Releases that still touch the sleepers' machinery: the next holder may destroy the lock as
  // soon as it has it, and DestroyHostLock waits for them before the memory goes.
  alignas(64) std::atomic<std::uint32_t> releasing{0};
  std::mutex guard;
  std::condition_variable released;
};

}  // namespace zelog

namespace zelto {
namespace {

constexpr std::uint32_t kFree = 0;
constexpr std::uint32_t kHeld = 1;
constexpr std::uint32_t kHeldWithSleepers = 2;

bool TryTake(zelog::HostLockObject* lock) {
  std::uint32_t expected = kFree;
  return lock->state.compare_exchange_strong(expected, kHeld, std::memory_order_acquire,
                                             std::memory_order_relaxed);
}

// A sleeper marks the word before each try, so the release that frees the lock knows to wake
// it; it checks and goes to sleep under the guard, which the waking release also takes.
void SleepUntilTaken(zelog::HostLockObject* lock) {
  std::unique_lock guard(lock->guard);
  while (lock->state.exchange(kHeldWithSleepers, std::memory_order_acquire) != kFree) {
    lock->released.wait(guard);
  }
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
  if (!TryTake(lock)) {
    if (wait == 0) return zelog::HOST_E_TIMEOUT;
    const bool taken = SpinUntil(kLockSpinBudget, [lock] {
      return lock->state.load(std::memory_order_relaxed) == kFree && TryTake(lock);
    });
    if (!taken) SleepUntilTaken(lock);
  }
  lock->owner.store(self, std::memory_order_relaxed);
  lock->depth = 1;
  return zelog::LOG_S_OK;
}

void ReleaseHostLock(zelog::HostLock lock) {
  if (lock == nullptr) return;
  if (lock->owner.load(std::memory_order_relaxed) != std::this_thread::get_id()) return;
  if (--lock->depth != 0) return;
  lock->owner.store(std::thread::id(), std::memory_order_relaxed);
  std::uint32_t expected = kHeld;
  if (lock->state.compare_exchange_strong(expected, kFree, std::memory_order_release,
                                          std::memory_order_relaxed)) {
    return;  // nobody asleep, and the lock is not touched again
  }
  // Counted while still held, so no holder can destroy the lock before the wake is done.
  lock->releasing.fetch_add(1, std::memory_order_relaxed);
  lock->state.store(kFree, std::memory_order_release);
  {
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
