#include "framework/web_bridge/timer_thread.h"

#include <pthread.h>

#include <algorithm>

namespace zelto {

TimerThread::TimerThread() : thread_([this] { Run(); }) {}

TimerThread::~TimerThread() {
  {
    MutexLock guard(lock_);
    ending_ = true;
    due_.clear();
  }
  changed_.SignalAll();
  thread_.join();
}

TimerThread::Id TimerThread::Schedule(Clock::time_point when, std::function<void()> callback) {
  MutexLock guard(lock_);
  const Id id = next_id_++;
  const bool sooner = due_.empty() || when < due_.begin()->first;
  due_.emplace(when, std::make_pair(id, std::move(callback)));
  if (sooner) changed_.Signal();
  return id;
}

bool TimerThread::Cancel(Id id) {
  MutexLock guard(lock_);
  const auto found = std::find_if(due_.begin(), due_.end(),
                                  [id](const auto& entry) { return entry.second.first == id; });
  if (found != due_.end()) {
    due_.erase(found);
    return true;
  }
  if (std::this_thread::get_id() != thread_.get_id()) {
    while (running_ == id) ran_.Wait(lock_);
  }
  return false;
}

void TimerThread::Run() {
  pthread_setname_np(pthread_self(), "zelto-timer");
  MutexLock guard(lock_);
  while (!ending_) {
    if (due_.empty()) {
      changed_.Wait(lock_);
      continue;
    }
    const auto first = due_.begin();
    if (Clock::now() < first->first) {
      changed_.WaitUntil(lock_, first->first);
      continue;
    }
    const Id id = first->second.first;
    std::function<void()> callback = std::move(first->second.second);
    due_.erase(first);
    running_ = id;
    guard.Unlock();
    callback();
    guard.Lock();
    running_ = 0;
    ran_.SignalAll();
  }
}

}  // namespace zelto
