/*
 * Counts free places under one lock and hands them out in order of arrival: Take queues a ticket
 * and sleeps until its turn, TryTake returns at once, and Give wakes the sleepers.
 */
#include "framework/zelto_host/unwritten_entries.h"

#include <algorithm>

namespace zelto {

std::size_t UnwrittenEntries::Take(std::size_t n, std::chrono::steady_clock::time_point deadline) {
  const std::size_t places = std::min(n, most_);
  if (places == 0) return 0;
  MutexLock lock(lock_);
  const std::uint64_t ticket = next_ticket_++;
  waiting_.push_back(ticket);
  bool taken = TurnOf(ticket, places);
  while (!taken) {
    const bool woken = freed_.WaitUntil(lock_, deadline);
    // Checked after a timeout too, since places may have come free just as the deadline passed.
    taken = TurnOf(ticket, places);
    if (!woken) break;
  }
  // A ticket left at the front after a timeout would block everyone behind it.
  waiting_.erase(std::find(waiting_.begin(), waiting_.end(), ticket));
  if (taken) free_ -= places;
  // The next in line may fit in what is left, or may now be first.
  freed_.SignalAll();
  return taken ? places : 0;
}

std::size_t UnwrittenEntries::TryTake(std::size_t n) {
  MutexLock guard(lock_);
  // Stepping aside keeps small requests from using up the places a larger Take is waiting for.
  if (!waiting_.empty()) return 0;
  const std::size_t places = std::min(n, free_);
  free_ -= places;
  return places;
}

void UnwrittenEntries::Give(std::size_t places) {
  if (places == 0) return;
  {
    MutexLock guard(lock_);
    free_ += places;
  }
  freed_.SignalAll();
}

}  // namespace zelto
