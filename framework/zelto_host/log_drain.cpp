#include "framework/zelto_host/log_drain.h"

#include <memory>
#include <thread>

#include "framework/services/mutex.h"
#include "framework/zelto_host/write_barrier.h"

namespace zelto {

namespace {

struct DrainState {
  Mutex lock;
  CondVar changed;
  bool done GUARDED_BY(lock) = false;
};

}  // namespace

bool DrainReportedEntries(zelog::IWebHandler* handler, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  auto drain = std::make_shared<DrainState>();
  std::thread([handler, drain] {
    // The module's own request timeout ends a barrier that the worker does not serve; one that
    // failed for want of memory is worth trying again while the caller still waits.
    while (!RunWriteBarrier(handler)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    {
      MutexLock guard(drain->lock);
      drain->done = true;
    }
    drain->changed.SignalAll();
  }).detach();
  MutexLock lock(drain->lock);
  while (!drain->done) {
    if (!drain->changed.WaitUntil(drain->lock, deadline)) return drain->done;
  }
  return true;
}

}  // namespace zelto
