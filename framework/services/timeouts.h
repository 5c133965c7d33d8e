// The host's 100-ns units, turned into what the standard library and the platform wait with.
#pragma once

#include <chrono>
#include <cstdint>

namespace zelto {

using HostDuration = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;

// The largest 32-bit timeout is taken as "no limit", as INFINITE is for the platform's waits.
constexpr std::uint32_t kHostTimeoutInfinite = 0xFFFFFFFFu;

// Milliseconds for a platform wait, rounded up so that a short timeout never becomes a poll.
constexpr std::uint32_t HostUnitsToMilliseconds(std::uint32_t units) {
  if (units == kHostTimeoutInfinite) return 0xFFFFFFFFu;
  return static_cast<std::uint32_t>((static_cast<std::uint64_t>(units) + 9'999) / 10'000);
}

}  // namespace zelto
