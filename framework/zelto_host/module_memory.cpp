#include "framework/zelto_host/module_memory.h"

#include <charconv>
#include <chrono>
#include <string_view>
#include <thread>

#include "framework/config/configuration.h"
#include "framework/services/memory.h"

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
    if (released != 0 || in_use + kBurstEndBytes < in_use_at_last_trim) {
      ReturnFreeMemoryToSystem();
      in_use_at_last_trim = in_use;
    } else if (in_use > in_use_at_last_trim) {
      in_use_at_last_trim = in_use;
    }
  }
}

}  // namespace

bool ParseModuleMemoryMiB(std::string_view text, std::size_t* mib) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty() || text.front() < '0' || text.front() > '9') return false;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), *mib);
  return failure == std::errc() && end == text.data() + text.size() &&
         *mib <= kMostModuleMemoryMiB;
}

bool ChooseModuleMemory(const HostOptions& options, const std::string& config_file,
                        std::size_t* bytes, std::string* error) {
  std::size_t mib = kDefaultModuleMemoryMiB;
  if (!options.module_memory_mib.empty()) {
    if (!ParseModuleMemoryMiB(options.module_memory_mib, &mib)) {
      *error = "--module-memory-mib " + options.module_memory_mib +
               ": expected a number of MiB from 0 (no limit) to " + std::to_string(kMostModuleMemoryMiB);
      return false;
    }
  } else {
    const auto configuration = CurrentConfiguration();
    const auto section = configuration->find(FoldConfigName(kHostConfigSection));
    if (section != configuration->end()) {
      const auto value = section->second.find(FoldConfigName(kModuleMemoryKey));
      if (value != section->second.end() && !ParseModuleMemoryMiB(value->second, &mib)) {
        *error = config_file + ": [" + kHostConfigSection + "] " + kModuleMemoryKey + " = " +
                 value->second + ": expected a number of MiB from 0 (no limit) to " +
                 std::to_string(kMostModuleMemoryMiB);
        return false;
      }
    }
  }
  *bytes = mib * kMiB;
  return true;
}

void StartModuleMemory(std::size_t bytes) {
  LimitHeapArenas();
  SetHostMemoryBudget(bytes);
  std::thread(TrimEverySecond).detach();
}

}  // namespace zelto
