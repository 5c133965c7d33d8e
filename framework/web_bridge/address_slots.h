// How many requests one client address may have in progress at once, so that one address
// cannot hold the web server's workers nor the module's worker (clients that stop reading,
// bodies that never come, a script that floods). A request over the share waits for a slot
// for a while and is then turned away. CivetWeb hands out a request's address only once its
// headers are in, so this counts from there; the header deadline bounds what a client can
// hold before.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "framework/services/mutex.h"

namespace zelto {

class AddressSlots {
 public:
  explicit AddressSlots(std::size_t per_address) : per_address_(per_address) {}

  // True once a slot of address is taken; false when none came free within wait.
  bool Take(std::string_view address, std::chrono::milliseconds wait);
  // Gives back a slot that Take gave.
  void Give(std::string_view address);

 private:
  const std::size_t per_address_;
  Mutex lock_;
  CondVar freed_;
  std::map<std::string, std::size_t, std::less<>> in_use_ GUARDED_BY(lock_);  // no zero counts
};

}  // namespace zelto
