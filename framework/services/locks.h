// The lock slots of IHostServices. A lock is a flag guarded by a short internal mutex, so the
// thread that holds it may destroy it: nothing of the standard library stays locked meanwhile.
//
// Why not a std::mutex (or std::recursive_timed_mutex) itself: the holder may destroy the lock
// it holds, take it again and wait for it with a timeout, which none of them allows. What the
// hand-made lock word gains: an uncontended take and release cost one atomic operation each and
// no system call, which took one producer from 393,000-439,000 to 455,000-531,000 entries/s
// (zelto-bench, three `--child module 1 300000` runs each) over the mutex-guarded flag before it.
#pragma once

#include <cstdint>

#include "host/host_services.h"

namespace zelto {

zelog::StatusCode CreateHostLock(zelog::HostLock* lock);
// wait 0: HOST_E_TIMEOUT at once when another thread holds the lock. The holder may acquire it
// again; each acquisition needs its release.
zelog::StatusCode AcquireHostLock(zelog::HostLock lock, std::uint32_t wait);
// A release by a thread that does not hold the lock changes nothing.
void ReleaseHostLock(zelog::HostLock lock);
// Also while the caller holds it; no other thread may be waiting for it then.
void DestroyHostLock(zelog::HostLock lock);

}  // namespace zelto
