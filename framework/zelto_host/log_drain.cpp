#include "framework/zelto_host/log_drain.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "framework/zelto_host/write_barrier.h"

namespace zelto {

namespace {

struct DrainState {
  std::mutex lock;
  std::condition_variable changed;
  bool done = false;  // guarded by lock
};

}  // namespace

bool DrainReportedEntries(zelog::IWebHandler* handler, std::chrono::milliseconds timeout) {
  auto drain = std::make_shared<DrainState>();
  std::thread([handler, drain] {
    // The module's own request timeout ends a barrier that the worker does not serve; one that
    // failed for want of memory is worth trying again while the caller still waits.
    while (!RunWriteBarrier(handler)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    {
      std::lock_guard guard(drain->lock);
      drain->done = true;
    }
    drain->changed.notify_all();
  }).detach();
  std::unique_lock lock(drain->lock);
  return drain->changed.wait_for(lock, timeout, [&] { return drain->done; });
}

}  // namespace zelto
