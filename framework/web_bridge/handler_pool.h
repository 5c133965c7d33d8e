// The threads that run handlers: a module's HandleRequest and the host's own routes, which
// block (on the module's worker, on the log file, on a client that reads slowly) and so never
// run on the web library's event thread.
//
// A fixed number of jobs run at once. A job that waits on its client (Parked) lends its place
// to another thread for as long as it waits, so clients that stop reading hold no one else up;
// only those threads come and go. Each client address has a share of jobs in progress; its
// further jobs wait their turn, addresses taking turns, and a job that waits longer than its
// limit is refused instead of run.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "framework/services/mutex.h"
#include "framework/web_bridge/timer_thread.h"

namespace zelto {

struct HandlerPoolOptions {
  std::size_t threads = 4;       // jobs that run at once, not counting parked ones
  std::size_t per_address = 16;  // jobs of one address in progress at once, parked ones too
  std::chrono::milliseconds most_wait{5000};  // in the queue, before the job is refused
  std::size_t most_parked = 32;               // threads lent out at once, at most
};

class HandlerPool {
 public:
  HandlerPool(const HandlerPoolOptions& options, TimerThread* timer);
  ~HandlerPool();  // Stop
  HandlerPool(const HandlerPool&) = delete;
  HandlerPool& operator=(const HandlerPool&) = delete;

  // Runs run on a pool thread, or refuse (on a pool or the timer's thread) when the job waited
  // past most_wait or the pool stops first. An empty address takes no share: the bridge's own
  // jobs, which answer many clients at once.
  void Submit(std::string address, std::function<void()> run, std::function<void()> refuse);

  // Marks the calling job, which runs on a pool thread, as waiting on its client for the guard's
  // life. Elsewhere it does nothing.
  class Parked {
   public:
    Parked();
    ~Parked();
    Parked(const Parked&) = delete;
    Parked& operator=(const Parked&) = delete;

   private:
    HandlerPool* pool_;
  };

  // Refuses every queued job and waits for the running ones to end. Later jobs are refused.
  void Stop();

  // Threads that exist now, for the figures of a test or a benchmark.
  std::size_t Threads();

 private:
  struct Job {
    std::string address;
    std::function<void()> run;
    std::function<void()> refuse;
    std::chrono::steady_clock::time_point deadline;
  };
  struct Address {
    std::size_t running = 0;
    std::deque<Job> waiting;
    bool ready = false;  // in ready_
  };

  void Work(std::size_t number);
  bool TakeJob(Job* job) REQUIRES(lock_);
  void MarkReady(const std::string& address, Address& state) REQUIRES(lock_);
  void Finished(const std::string& address) REQUIRES(lock_);
  void StartThreadIfNeeded() REQUIRES(lock_);
  std::vector<std::thread> TakeFinished() REQUIRES(lock_);
  void ScheduleSweep() REQUIRES(lock_);
  void Sweep();

  const HandlerPoolOptions options_;
  TimerThread* const timer_;
  Mutex lock_;
  CondVar work_;   // a job can run, or the pool stops
  CondVar ended_;  // a thread ended or went idle
  std::map<std::string, Address, std::less<>> addresses_ GUARDED_BY(lock_);
  std::list<std::string> ready_ GUARDED_BY(lock_);  // addresses with a job that may run, in turn
  std::size_t active_ GUARDED_BY(lock_) = 0;        // jobs running, not parked
  std::size_t parked_ GUARDED_BY(lock_) = 0;
  std::size_t idle_ GUARDED_BY(lock_) = 0;
  std::size_t threads_ GUARDED_BY(lock_) = 0;
  bool stopping_ GUARDED_BY(lock_) = false;
  TimerThread::Id sweep_ GUARDED_BY(lock_) = 0;  // 0: none scheduled
  std::size_t next_number_ GUARDED_BY(lock_) = 0;
  std::map<std::size_t, std::thread> workers_ GUARDED_BY(lock_);
  std::vector<std::thread> finished_ GUARDED_BY(lock_);  // ended or about to, to be joined
};

}  // namespace zelto
