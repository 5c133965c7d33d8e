// Processor time: of another process, from /proc, and of this one or its calling thread.
#pragma once

#include <sys/types.h>
#include <time.h>

namespace zelto::bench {

// Seconds of processor time that all threads of that process have used so far: the sum of each
// thread's run time in /proc/<pid>/task/*/schedstat (nanoseconds), or, where that is missing,
// its user and system time from /proc/<pid>/stat (clock ticks). A thread that ended is counted
// only in the second form, so measure a span in which the process starts no short threads.
double ProcessCpuSeconds(pid_t pid);

// Seconds of processor time on clock: CLOCK_PROCESS_CPUTIME_ID for this whole process,
// CLOCK_THREAD_CPUTIME_ID for the calling thread.
double CpuSeconds(clockid_t clock);

}  // namespace zelto::bench
