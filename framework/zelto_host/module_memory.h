// The memory the module may hold in zelto-host, and giving back what a burst left behind.
#pragma once

#include <cstddef>
#include <string>

#include "framework/zelto_host/host_options.h"

namespace zelto {

inline constexpr std::size_t kDefaultModuleMemoryMiB = 64;

// The budget in bytes: --module-memory-mib, else the configuration's value, else the default;
// 0 for no limit. False with a message when the value is not a decimal number of MiB from 0
// to 1048576 (kModuleMemorySetting, host_number_setting.h).
bool ChooseModuleMemory(const HostOptions& options, const std::string& config_file,
                        std::size_t* bytes, std::string* error);

// Keeps the heap to two arenas (called before the web server starts its threads), sets the
// budget and starts a thread that, every second, frees the pooled blocks that were not needed
// and hands free heap memory back to the system when a burst has ended.
void StartModuleMemory(std::size_t bytes);

}  // namespace zelto
