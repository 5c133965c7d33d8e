// End-to-end writing: entries per second from the first WriteEntry until the last line is in
// the file, beside a plain write(2) loop of the same lines (one system call per line, the limit
// for a per-line flush). Each measurement runs in a process of its own, since logging stops
// for good at the end of one.
#pragma once

#include <cstdint>

namespace zelto::bench {

// Entries per second of the module with producers threads sharing entries between them.
// Exits non-zero when the file does not hold exactly entries lines afterwards.
double MeasureModuleEndToEnd(int producers, std::uint32_t entries);

// Entries per second of the write(2) loop.
double MeasureWriteReference(std::uint32_t entries);

}  // namespace zelto::bench
