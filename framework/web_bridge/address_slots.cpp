/*
 * Counts the requests in progress per address under one lock; Take waits on a condition variable
 * that Give signals. An address has an entry only while it holds a slot, so the map does not grow
 * with past clients.
 */
#include "framework/web_bridge/address_slots.h"

namespace zelto {

bool AddressSlots::Take(std::string_view address, std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  MutexLock guard(lock_);
  auto found = in_use_.find(address);
  while (found != in_use_.end() && found->second >= per_address_) {
    const bool woken = freed_.WaitUntil(lock_, deadline);
    // The wait lets go of the lock, so Give may have erased the entry meanwhile and the old
    // iterator cannot be used.
    found = in_use_.find(address);
    // A slot that came free right at the deadline is still taken.
    if (!woken && found != in_use_.end() && found->second >= per_address_) return false;
  }
  if (found == in_use_.end()) found = in_use_.emplace(std::string(address), 0).first;
  ++found->second;
  return true;
}

void AddressSlots::Give(std::string_view address) {
  {
    MutexLock guard(lock_);
    const auto found = in_use_.find(address);
    if (found == in_use_.end()) return;
    if (--found->second == 0) in_use_.erase(found);
  }
  // Waiters of other addresses wake too and go back to waiting; the waits are short-lived.
  freed_.SignalAll();
}

}  // namespace zelto
