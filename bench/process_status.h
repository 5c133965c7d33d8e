// Figures of another process from /proc/<pid>/status.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string_view>

namespace zelto::bench {

// The number after a field's name ("Threads:", "VmRSS:", in kB for sizes), or 0 when the
// process or the field is not there.
std::uint64_t StatusField(pid_t pid, std::string_view name);

}  // namespace zelto::bench
