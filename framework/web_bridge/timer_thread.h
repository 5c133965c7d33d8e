// One thread that runs short callbacks at their time, for the web bridge's waits that must hold
// no thread of their own: a written piece's send delay, a follower's wake-ups, a queued
// request's time-out.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <thread>

#include "framework/services/mutex.h"

namespace zelto {

class TimerThread {
 public:
  using Clock = std::chrono::steady_clock;
  using Id = std::uint64_t;

  TimerThread();
  ~TimerThread();  // runs nothing more; waits for a callback that runs
  TimerThread(const TimerThread&) = delete;
  TimerThread& operator=(const TimerThread&) = delete;

  // Runs callback on the timer's thread at when (at once when that has passed). Callbacks run
  // one at a time, in the order of their times, and must be short: they hold up the others.
  Id Schedule(Clock::time_point when, std::function<void()> callback);

  // Once it returns the callback neither runs nor will; false when it had run or was running
  // (a callback may cancel itself, and then the call returns at once).
  bool Cancel(Id id);

 private:
  void Run();

  Mutex lock_;
  CondVar changed_;  // a sooner time, a cancel waiting, or the end
  CondVar ran_;      // running_ changed
  std::multimap<Clock::time_point, std::pair<Id, std::function<void()>>> due_ GUARDED_BY(lock_);
  Id next_id_ GUARDED_BY(lock_) = 1;
  Id running_ GUARDED_BY(lock_) = 0;
  bool ending_ GUARDED_BY(lock_) = false;
  std::thread thread_;
};

}  // namespace zelto
