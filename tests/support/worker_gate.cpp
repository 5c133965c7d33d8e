#include "tests/support/worker_gate.h"

#include "host/status.h"
#include "tests/support/wait_until.h"
#include "worker/work_queue.h"

namespace zelto::testing {

void WorkerGate::Hold(void* data) {
  auto* gate = static_cast<WorkerGate*>(data);
  std::unique_lock lock(gate->mutex_);
  gate->held_ = true;
  gate->changed_.notify_all();
  gate->changed_.wait(lock, [&] { return gate->open_; });
}

bool WorkerGate::HoldTheWorker() {
  if (zelog::IsFailure(zelog::PostWork(1, Hold, this))) return false;
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, kGenerousWait, [&] { return held_; });
}

void WorkerGate::Open() {
  {
    std::lock_guard lock(mutex_);
    open_ = true;
  }
  changed_.notify_all();
}

}  // namespace zelto::testing
