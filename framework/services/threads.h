// The thread slots of IHostServices. A host thread runs entry(first, second) on a thread of the
// platform: first is the thread's small host id, which ExitThread takes back; second is the
// argument given to CreateThread.
#pragma once

#include <cstdint>

#include "host/host_services.h"

namespace zelto {

// flags are not looked at.
zelog::StatusCode CreateHostThread(std::uint32_t flags, zelog::HostThreadEntry entry,
                                   std::uint32_t argument, zelog::HostThread* thread);
// Releases the handle; a thread still running goes on.
void CloseHostThread(zelog::HostThread thread);
// Ends the calling thread when first is its own host id; any other id changes nothing, since
// one thread cannot end another.
void ExitHostThread(std::uint32_t first, std::uint32_t code);
// timeout in 100-ns units. 0 when the thread has ended, HOST_E_TIMEOUT when it still runs.
zelog::StatusCode WaitHostThread(zelog::HostThread thread, std::uint32_t timeout);

}  // namespace zelto
