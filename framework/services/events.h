// The event slots of IHostServices: auto-reset events. SetEvent lets exactly one waiter through,
// or stays signalled until the next wait, which it then satisfies; a satisfied wait resets it.
#pragma once

#include <chrono>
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

// A waiter that took a signal less than this long ago polls the event this long before it
// sleeps in the kernel (it spins the first 50 us, then looks between short naps), so a signal
// within that time costs its setter an atomic store instead of a system call that wakes a
// thread; 0 leaves only the few microseconds' spin of every wait. What it costs is the naps:
// a tenth of a processor or so while signals keep coming that often, nothing when none come.
inline constexpr std::chrono::microseconds kDefaultEventPoll{5'000};
inline constexpr std::chrono::microseconds kLongestEventPoll{1'000'000};
// For every event, from the next wait on; at most kLongestEventPoll.
void SetHostEventPoll(std::chrono::microseconds window);
std::chrono::microseconds HostEventPoll();

}  // namespace zelto
