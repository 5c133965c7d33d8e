/*
 * Turns the module's memory setting from MiB into a byte budget, applies it, and starts a detached
 * thread that wakes each second to trim the host's block pools. That thread hands free heap memory
 * back to the system when the trim released something or use has fallen far enough below its mark.
 */
#include "framework/zelto_host/module_memory.h"

#include <chrono>
#include <thread>

#include "framework/services/memory.h"
#include "framework/zelto_host/host_number_setting.h"

namespace zelto {

namespace {

constexpr std::size_t kMiB = 1 << 20;
// A fall in the memory in use by this much since the last hand-back marks the end of a burst.
constexpr std::size_t kBurstEndBytes = 4 * kMiB;

void TrimEverySecond() {
  std::size_t in_use_at_last_trim = HostMemoryInUse();
  for (;;) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::size_t released = TrimHostBlockPools();
    const std::size_t in_use = HostMemoryInUse();
    // Adding on the left avoids an unsigned subtraction that would wrap when use has grown. With a
    // mark of 20 MiB, 15 MiB in use counts as a fall (15 + 4 < 20), 16 MiB does not.
    if (released != 0 || in_use + kBurstEndBytes < in_use_at_last_trim) {
      ReturnFreeMemoryToSystem();
      in_use_at_last_trim = in_use;
    } else if (in_use > in_use_at_last_trim) {
      // The mark follows use upward, so a fall is measured from the highest sample since the last
      // hand-back.
      in_use_at_last_trim = in_use;
    }
  }
}

}  // namespace

bool ChooseModuleMemory(const HostOptions& options, const std::string& config_file,
                        std::size_t* bytes, std::string* error) {
  std::size_t mib = 0;
  if (!ChooseHostNumber(kModuleMemorySetting, options.module_memory_mib, config_file,
                        kDefaultModuleMemoryMiB, &mib, error)) {
    return false;
  }
  *bytes = mib * kMiB;
  return true;
}

void StartModuleMemory(std::size_t bytes) {
  LimitHeapArenas();
  KeepFreedHeapForReuse();
  SetHostMemoryBudget(bytes);
  std::thread(TrimEverySecond).detach();
}

}  // namespace zelto
