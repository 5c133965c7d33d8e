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

// Tries done() until it holds or the spin is over; true when it held. The pauses between tries
// double up to a few dozen: every try reads the word the other thread is about to write, and a
// thread that polls it without pause takes the cache line away from that thread each time.
template <typename Done>
bool SpinUntil(Done done) {
  constexpr int kLongestPause = 32;
  int pause = 1;
  for (int round = 0; round < kSpinRounds; round += pause) {
    if (done()) return true;
    for (int beat = 0; beat < pause; ++beat) CpuRelax();
    if (pause < kLongestPause) pause *= 2;
  }
  return false;
}

}  // namespace zelto
