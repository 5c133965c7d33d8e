// The bound on entries that zelto-host has handed to the module but not yet seen confirmed in
// the log file, shared by standard input and every POST: the module holds each of them in
// memory, so without a bound a fast client grows the process for as long as it sends.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>

#include "framework/services/mutex.h"

namespace zelto {

class UnwrittenEntries {
 public:
  explicit UnwrittenEntries(std::size_t most) : most_(most), free_(most) {}

  std::size_t Most() const { return most_; }
  // Takes places for n entries, at most Most() (a larger body waits for all and goes alone),
  // once that many are free, in the order the callers came. Returns the places taken, to be
  // given back; 0 when deadline passed first.
  std::size_t Take(std::size_t n, std::chrono::steady_clock::time_point deadline);
  // Up to n places that are free now, when nobody waits; returns how many were taken.
  std::size_t TryTake(std::size_t n);
  void Give(std::size_t places);

 private:
  // Whether the caller with ticket is first in line and places are free for it.
  bool TurnOf(std::uint64_t ticket, std::size_t places) const REQUIRES(lock_) {
    return waiting_.front() == ticket && free_ >= places;
  }

  const std::size_t most_;
  Mutex lock_;
  CondVar freed_;
  std::size_t free_ GUARDED_BY(lock_);
  std::deque<std::uint64_t> waiting_
      GUARDED_BY(lock_);  // tickets of the callers that wait, first come first
  std::uint64_t next_ticket_ GUARDED_BY(lock_) = 0;
};

}  // namespace zelto
