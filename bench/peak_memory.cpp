/*
 * Reads a process's peak resident size and can restart another's, so that a later span is measured
 * alone.
 */
#include "bench/peak_memory.h"

#include <sys/resource.h>

#include <fstream>
#include <string>

#include "bench/process_status.h"

namespace zelto::bench {

std::uint64_t OwnPeakKilobytes() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<std::uint64_t>(usage.ru_maxrss);
}

std::uint64_t PeakKilobytes(pid_t pid) { return StatusField(pid, "VmHWM:"); }

bool ResetPeak(pid_t pid) {
  std::ofstream clear("/proc/" + std::to_string(pid) + "/clear_refs");
  clear << "5\n";
  // Forces the write now, so that a refusal by the kernel is already in the stream state returned.
  clear.flush();
  return static_cast<bool>(clear);
}

}  // namespace zelto::bench
