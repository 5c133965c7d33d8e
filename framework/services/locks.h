// The lock slots of IHostServices. A lock is a flag guarded by a short internal mutex, so the
// thread that holds it may destroy it: nothing of the standard library stays locked meanwhile.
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
