// The configuration slots of IHostServices, served from the file UseConfigFile last read.
#pragma once

#include <cstdint>

#include "host/host_services.h"

namespace zelto {

// HOST_E_NOT_FOUND when the store has no section for the path (compared without regard to
// case). The key keeps what the store served at this moment, whatever UseConfigFile does later.
zelog::StatusCode OpenConfigKey(const char16_t* path, zelog::HostConfigKey* key);
void CloseConfigKey(zelog::HostConfigKey key);

// Fills buffer with a ConfigValueInformation, the UTF-16 name and the 32-bit data at
// DataOffset (aligned to 4); *length is the bytes needed, also when they do not fit.
// HOST_E_NOT_FOUND: no such value; HOST_E_INVALID_PARAMETER: not a decimal number of 32 bits;
// HOST_E_BUFFER_TOO_SMALL: size is less than *length.
zelog::StatusCode QueryConfigValue(zelog::HostConfigKey key, const char16_t* name, void* buffer,
                                   std::uint32_t size, std::uint32_t* length);

}  // namespace zelto
