// A short busy wait before a thread goes to sleep: the host's locks and events are mostly held
// or awaited for a few microseconds, far less than a sleep and a wake-up cost.
#pragma once

#include <thread>

namespace zelto {

// About as long as a sleep and a wake-up would take; longer spins only burn the processor.
inline constexpr int kSpinRounds = 1000;

inline void CpuRelax() {
#if defined(__i386__) || defined(__x86_64__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Tries done() until it holds or the spin is over; true when it held.
template <typename Done>
bool SpinUntil(Done done) {
  for (int round = 0; round < kSpinRounds; ++round) {
    if (done()) return true;
    CpuRelax();
  }
  return false;
}

}  // namespace zelto
