// Processor time of another process, from /proc.
#pragma once

#include <sys/types.h>

namespace zelto::bench {

// Seconds of processor time that all threads of that process have used so far: the sum of each
// thread's run time in /proc/<pid>/task/*/schedstat (nanoseconds), or, where that is missing,
// its user and system time from /proc/<pid>/stat (clock ticks). A thread that ended is counted
// only in the second form, so measure a span in which the process starts no short threads.
double ProcessCpuSeconds(pid_t pid);

}  // namespace zelto::bench
