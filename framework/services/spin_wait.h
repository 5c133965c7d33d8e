// A short busy wait before a thread goes to sleep: the host's locks and events are mostly held
// or awaited for a few microseconds, far less than a sleep and a wake-up cost. What it gains
// over a std::mutex or condition variable that sleeps at once is measured below, beside each
// budget; the doubling pauses between tries took one producer from 581,000-670,000 to
// 640,000-727,000 entries/s (zelto-bench, three `--child module 1 300000` runs each, while the
// host's blocks were still cached per thread).
#pragma once

#include <chrono>
#include <thread>

namespace zelto {

// How long a waiter spins before it sleeps. Spins are bounded by time, not by a count of
// pauses, since a pause takes 3 ns on one processor and 40 on another.
//
// An event waiter spins a few microseconds, about what a sleep and a wake-up cost: the thousand
// pauses it spun before took 30 us here, so every wait that ended in a sleep first burnt 30 us,
// and the two threads of a listing, each waiting for the other in turn, spun all the time.
inline constexpr std::chrono::nanoseconds kEventSpinBudget{4'000};
// A lock is held for a few dozen nanoseconds by each of many callers: sleeping on it as soon
// as an event waiter would made eight producers three to four times slower (150,000-200,000
// entries/s against 570,000-690,000), so it keeps the longer spin.
inline constexpr std::chrono::nanoseconds kLockSpinBudget{30'000};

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
bool SpinUntil(std::chrono::nanoseconds budget, Done done) {
  constexpr int kLongestPause = 32;
  if (done()) return true;
  const auto end = std::chrono::steady_clock::now() + budget;
  int pause = 1;
  while (true) {
    for (int beat = 0; beat < pause; ++beat) CpuRelax();
    if (done()) return true;
    if (pause < kLongestPause) {
      pause *= 2;
    } else if (std::chrono::steady_clock::now() >= end) {
      return false;
    }
  }
}

}  // namespace zelto
