#include "framework/web_bridge/address_slots.h"

namespace zelto {

bool AddressSlots::Take(std::string_view address, std::chrono::milliseconds wait) {
  std::unique_lock guard(lock_);
  const auto free = [&] {
    const auto found = in_use_.find(address);
    return found == in_use_.end() || found->second < per_address_;
  };
  if (!freed_.wait_for(guard, wait, free)) return false;
  auto found = in_use_.find(address);
  if (found == in_use_.end()) found = in_use_.emplace(std::string(address), 0).first;
  ++found->second;
  return true;
}

void AddressSlots::Give(std::string_view address) {
  {
    std::lock_guard guard(lock_);
    const auto found = in_use_.find(address);
    if (found == in_use_.end()) return;
    if (--found->second == 0) in_use_.erase(found);
  }
  // Waiters of other addresses wake too and go back to waiting; the waits are short-lived.
  freed_.notify_all();
}

}  // namespace zelto
