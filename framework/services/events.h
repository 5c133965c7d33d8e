// The event slots of IHostServices: auto-reset events. SetEvent lets exactly one waiter through,
// or stays signalled until the next wait, which it then satisfies; a satisfied wait resets it.
#pragma once

#include <cstdint>

#include "host/host_services.h"

namespace zelto {

// Starts unsignalled; flags are not looked at.
zelog::StatusCode CreateHostEvent(std::uint32_t flags, zelog::HostEvent* event);
void DestroyHostEvent(zelog::HostEvent event);
zelog::StatusCode SetHostEvent(zelog::HostEvent event);
zelog::StatusCode ResetHostEvent(zelog::HostEvent event);
// timeout in 100-ns units (0xFFFFFFFF: no limit). 0 when signalled, HOST_E_TIMEOUT when the
// timeout ran out first.
zelog::StatusCode WaitHostEvent(zelog::HostEvent event, std::uint32_t timeout);

}  // namespace zelto
