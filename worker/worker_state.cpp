#include "worker/worker_state.h"

#include "common/record_tags.h"

namespace zelog {

WorkerState Worker = {};

namespace {

// Items that will never run: the block goes back, and the data to its discard routine when the
// poster named one. A record with a wrong tag is not ours to touch.
void DiscardQueuedItems(IHostServices* host) {
  while (!IsListEmpty(&Worker.Queue)) {
    WorkItem* item = ZELOG_CONTAINING_RECORD(RemoveListHead(&Worker.Queue), WorkItem, Links);
    if (item->Tag != TAG_WORK_ITEM) continue;
    if (item->Discard != nullptr) item->Discard(item->Data);
    IHostServices_Free(host, item);
  }
  Worker.PendingCount = 0;
}

void TearDownWorkerState(IHostServices* host) {
  HostLock lock = Worker.QueueLock.load(std::memory_order_acquire);
  HostEvent event = Worker.WorkEvent.load(std::memory_order_acquire);
  // Held from here on and destroyed while held; a failure changes nothing about what follows.
  if (lock != nullptr) {
    IHostServices_AcquireLock(host, lock, 1);
    DiscardQueuedItems(host);
  }
  if (event != nullptr) {
    IHostServices_DestroyEvent(host, event);
    Worker.WorkEvent.store(nullptr, std::memory_order_release);
  }
  if (lock != nullptr) {
    IHostServices_DestroyLock(host, lock);
    Worker.QueueLock.store(nullptr, std::memory_order_release);
  }
  // Any SignalReady has run or been discarded by now, so its event is no longer used.
  if (Worker.LeftReadyEvent != nullptr) {
    IHostServices_DestroyEvent(host, Worker.LeftReadyEvent);
    Worker.LeftReadyEvent = nullptr;
  }
}

}  // namespace

void LetGoOfWorkerState(IHostServices* host) {
  if (Worker.StateOwners.fetch_sub(1, std::memory_order_acq_rel) == 1) TearDownWorkerState(host);
}

}  // namespace zelog
