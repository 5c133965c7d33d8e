#include "framework/web_bridge/handler_pool.h"

#include <pthread.h>

#include <system_error>
#include <utility>

namespace zelto {

namespace {

// The pool whose job the calling thread runs, for Parked.
thread_local HandlerPool* current_pool = nullptr;

// A thread lent out that finds nothing to do for this long ends.
constexpr std::chrono::seconds kSpareThreadIdle{10};

}  // namespace

HandlerPool::HandlerPool(const HandlerPoolOptions& options, TimerThread* timer)
    : options_(options), timer_(timer) {}

HandlerPool::~HandlerPool() { Stop(); }

void HandlerPool::Submit(std::string address, std::function<void()> run,
                         std::function<void()> refuse) {
  std::vector<std::thread> finished;
  {
    MutexLock guard(lock_);
    finished = TakeFinished();
    if (!stopping_) {
      auto& state = addresses_[address];
      state.waiting.push_back({address, std::move(run), std::move(refuse),
                               std::chrono::steady_clock::now() + options_.most_wait});
      MarkReady(address, state);
      StartThreadIfNeeded();
      work_.Signal();
      ScheduleSweep();
      guard.Unlock();
      for (std::thread& thread : finished) thread.join();
      return;
    }
  }
  for (std::thread& thread : finished) thread.join();
  refuse();
}

void HandlerPool::MarkReady(const std::string& address, Address& state) {
  const bool may_run = address.empty() || state.running < options_.per_address;
  if (state.ready || state.waiting.empty() || !may_run) return;
  state.ready = true;
  ready_.push_back(address);
}

bool HandlerPool::TakeJob(Job* job) {
  if (ready_.empty() || active_ >= options_.threads) return false;
  const std::string address = std::move(ready_.front());
  ready_.pop_front();
  Address& state = addresses_.at(address);
  state.ready = false;
  *job = std::move(state.waiting.front());
  state.waiting.pop_front();
  ++state.running;
  ++active_;
  MarkReady(address, state);  // its next job, behind the other addresses
  return true;
}

void HandlerPool::Finished(const std::string& address) {
  --active_;
  const auto found = addresses_.find(address);
  Address& state = found->second;
  --state.running;
  if (state.running == 0 && state.waiting.empty()) {
    addresses_.erase(found);
  } else {
    MarkReady(address, state);
  }
}

void HandlerPool::StartThreadIfNeeded() {
  // A thread is started only for a job that may run and finds no idle thread.
  if (idle_ > 0 || ready_.empty() || active_ >= options_.threads) return;
  if (threads_ >= options_.threads + std::min(parked_, options_.most_parked)) return;
  const std::size_t number = next_number_++;
  try {
    std::thread worker([this, number] { Work(number); });
    ++threads_;
    ++idle_;
    workers_.emplace(number, std::move(worker));
  } catch (const std::system_error&) {
    // Under a task limit the system may refuse a thread: the job waits for one that exists,
    // and is refused once it has waited most_wait.
  }
}

std::vector<std::thread> HandlerPool::TakeFinished() { return std::exchange(finished_, {}); }

void HandlerPool::Work(std::size_t number) {
  current_pool = this;
  pthread_setname_np(pthread_self(), "zelto-web");
  MutexLock guard(lock_);
  while (true) {
    Job job;
    if (TakeJob(&job)) {
      --idle_;
      const std::string address = job.address;
      guard.Unlock();
      job.run();
      job = {};  // what the job holds goes before the pool's lock is taken
      guard.Lock();
      Finished(address);
      ++idle_;
      StartThreadIfNeeded();
      work_.Signal();
      continue;
    }
    if (stopping_) break;
    // The pool keeps its own number of threads; those lent out for parked jobs end once idle.
    if (threads_ > options_.threads + parked_) {
      const auto until = std::chrono::steady_clock::now() + kSpareThreadIdle;
      if (!work_.WaitUntil(lock_, until) && threads_ > options_.threads + parked_) break;
      continue;
    }
    work_.Wait(lock_);
  }
  --idle_;
  --threads_;
  finished_.push_back(std::move(workers_.at(number)));
  workers_.erase(number);
  ended_.SignalAll();
}

HandlerPool::Parked::Parked() : pool_(current_pool) {
  if (pool_ == nullptr) return;
  MutexLock guard(pool_->lock_);
  --pool_->active_;
  ++pool_->parked_;
  pool_->StartThreadIfNeeded();
  pool_->work_.Signal();
}

HandlerPool::Parked::~Parked() {
  if (pool_ == nullptr) return;
  MutexLock guard(pool_->lock_);
  --pool_->parked_;
  ++pool_->active_;
}

// One sweep is scheduled at a time, at the earliest deadline of the jobs that wait.
void HandlerPool::ScheduleSweep() {
  if (sweep_ != 0 || stopping_) return;
  bool waiting = false;
  std::chrono::steady_clock::time_point earliest;
  for (const auto& entry : addresses_) {
    if (entry.second.waiting.empty()) continue;
    const auto deadline = entry.second.waiting.front().deadline;
    if (!waiting || deadline < earliest) earliest = deadline;
    waiting = true;
  }
  if (!waiting) return;
  sweep_ = timer_->Schedule(earliest, [this] { Sweep(); });
}

// Refuses the jobs that waited past their time; runs on the timer's thread.
void HandlerPool::Sweep() {
  std::vector<Job> refused;
  {
    MutexLock guard(lock_);
    sweep_ = 0;
    const auto now = std::chrono::steady_clock::now();
    for (auto& [address, state] : addresses_) {
      while (!state.waiting.empty() && state.waiting.front().deadline <= now) {
        refused.push_back(std::move(state.waiting.front()));
        state.waiting.pop_front();
      }
    }
    // A lambda is a function of its own to the lock analysis, so the loop is written out.
    for (auto at = ready_.begin(); at != ready_.end();) {
      Address& state = addresses_.at(*at);
      if (!state.waiting.empty()) {
        ++at;
        continue;
      }
      state.ready = false;
      at = ready_.erase(at);
    }
    std::erase_if(addresses_, [](const auto& entry) {
      return entry.second.running == 0 && entry.second.waiting.empty();
    });
    ScheduleSweep();
  }
  for (Job& job : refused) job.refuse();
}

void HandlerPool::Stop() {
  std::vector<Job> refused;
  std::vector<std::thread> finished;
  {
    MutexLock guard(lock_);
    stopping_ = true;
    for (auto& [address, state] : addresses_) {
      for (Job& job : state.waiting) refused.push_back(std::move(job));
      state.waiting.clear();
    }
    ready_.clear();
    work_.SignalAll();
    const TimerThread::Id sweep = std::exchange(sweep_, 0);
    if (sweep != 0) {
      guard.Unlock();
      timer_->Cancel(sweep);
      guard.Lock();
    }
  }
  for (Job& job : refused) job.refuse();
  MutexLock guard(lock_);
  while (threads_ > 0) ended_.Wait(lock_);
  finished = TakeFinished();
  guard.Unlock();
  for (std::thread& thread : finished) thread.join();
}

std::size_t HandlerPool::Threads() {
  MutexLock guard(lock_);
  return threads_;
}

}  // namespace zelto
