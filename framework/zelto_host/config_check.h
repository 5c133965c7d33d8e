// The configuration file as zelto-host checks it before serving it to the module: a typo must
// stop the start, not switch an entry type off while every entry is still answered as taken.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/zelto_host/file_faults.h"

namespace zelto {

// Every fault of the file, in line order; none when the module will read what the file
// means. A fault is: a line libinih rejects or cuts short, a section other than the module's,
// a key outside it, a key other than its four switches, a key given twice, an indented line
// (which libinih would add to the previous value), a value that is not a decimal number from 0
// to 4294967295, an empty file or one without the module's section, and a file that does not
// exist or cannot be read.
std::vector<FileFault> CheckConfigFile(const std::filesystem::path& file);

// Bit t set for each entry type t (0 success to 3 error) whose switch is off: what the module
// reads now through the configuration store, a switch the store lacks counting as off.
std::uint32_t SwitchedOffTypes();
// "switches: success on, informational on, warning on, error off", from SwitchedOffTypes.
std::string SwitchesInForce();

}  // namespace zelto
