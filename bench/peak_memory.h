// Resident memory figures from /proc, in kilobytes.
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace zelto::bench {

// The peak resident size of this process so far.
std::uint64_t OwnPeakKilobytes();

// VmHWM of another process of this user, or 0 when it cannot be read.
std::uint64_t PeakKilobytes(pid_t pid);

// Starts that process's peak over from its present size (clear_refs 5); false when refused.
bool ResetPeak(pid_t pid);

}  // namespace zelto::bench
