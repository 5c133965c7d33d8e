#include "worker/worker_thread.h"

#include "common/record_tags.h"
#include "host/module_references.h"
#include "worker/work_queue.h"
#include "worker/worker_state.h"

namespace zelog {

namespace {

constexpr std::uint32_t kPauseAfterThreadStart = 32;

// Runs everything queued, including what is posted meanwhile, never holding the lock while a
// routine runs. Entered with the lock held; true when it is still held at the end.
bool DrainQueue(IHostServices* host, HostLock lock) {
  while (!IsListEmpty(&Worker.Queue)) {
    WorkItem* item = ZELOG_CONTAINING_RECORD(RemoveListHead(&Worker.Queue), WorkItem, Links);
    if (Worker.PendingCount > 0) --Worker.PendingCount;
    IHostServices_ReleaseLock(host, lock);
    if (item->Tag == TAG_WORK_ITEM) {
      item->Routine(item->Data);
      IHostServices_Free(host, item);
    }
    if (IsFailure(IHostServices_AcquireLock(host, lock, 1))) return false;
  }
  return true;
}

void ZELOG_CALL WorkerMain(std::uint32_t first, std::uint32_t) {
  IHostServices* host = HostServices;
  // Both stay valid until this thread lets go of the state below.
  HostLock lock = Worker.QueueLock.load(std::memory_order_acquire);
  HostEvent event = Worker.WorkEvent.load(std::memory_order_acquire);
  while (Worker.StopFlag.load(std::memory_order_acquire) == 0) {
    // Woken or timed out alike: either way the queue is looked at.
    IHostServices_WaitEvent(host, event, kHostTimeoutIdle, 0);
    // A stop does not wait for the queue to drain.
    if (Worker.StopFlag.load(std::memory_order_acquire) != 0) break;
    if (IsFailure(IHostServices_AcquireLock(host, lock, 1))) continue;
    if (DrainQueue(host, lock)) IHostServices_ReleaseLock(host, lock);
  }
  LetGoOfWorkerState(host);
  IHostServices_ExitThread(host, first, 0, 1);
}

void SignalReady(void* data) {
  IHostServices* host = HostServices;
  IHostServices_SetEvent(host, static_cast<HostEvent>(data), 0);
}

// Stops the worker and hands readyEvent (or null) to whoever tears the state down last, since
// a SignalReady still queued or running may use it until the worker has ended.
void StopWorkerLeaving(HostEvent readyEvent) {
  Worker.StopFlag.store(1, std::memory_order_seq_cst);
  IHostServices* host = HostServices;
  HostThread thread = Worker.WorkerThread.load(std::memory_order_acquire);
  if (thread != nullptr) {
    IHostServices_SetEvent(host, Worker.WorkEvent.load(std::memory_order_acquire), 0);
    // A worker still busy after the join ends on its own and frees the state itself.
    IHostServices_WaitThread(host, thread, kHostTimeoutIdle, 0);
    IHostServices_Sleep(host, 0, 0);
    IHostServices_CloseThread(host, thread);
    Worker.WorkerThread.store(nullptr, std::memory_order_release);
  }
  if (!Worker.StopperHolds) return;
  Worker.StopperHolds = false;
  // A poster that got past the flag holds the lock for one link at most.
  while (Worker.PostersInFlight.load(std::memory_order_seq_cst) != 0)
    IHostServices_Sleep(host, 0, 0);
  Worker.LeftReadyEvent = readyEvent;
  LetGoOfWorkerState(host);
}

StatusCode FailStart(HostEvent readyEvent) {
  StopWorkerLeaving(readyEvent);
  return LOG_E_FAILURE;
}

}  // namespace

StatusCode StartWorker() {
  // A stopped worker never runs again, and a stopper's state may still belong to a worker
  // that outlived its join, so nothing is made anew.
  if (Worker.StopFlag.load(std::memory_order_acquire) != 0) return LOG_E_FAILURE;
  // A second start while the worker runs keeps the worker and whatever is queued.
  if (Worker.WorkerThread.load(std::memory_order_acquire) != nullptr) return LOG_S_OK;

  IHostServices* host = HostServices;
  InitializeList(&Worker.Queue);
  Worker.PendingCount = 0;
  Worker.StopperHolds = true;
  Worker.StateOwners.store(1, std::memory_order_release);

  HostLock lock = nullptr;
  if (IsFailure(IHostServices_CreateLock(host, &lock))) return FailStart(nullptr);
  Worker.QueueLock.store(lock, std::memory_order_release);
  HostEvent event = nullptr;
  if (IsFailure(IHostServices_CreateEvent(host, 0, &event))) return FailStart(nullptr);
  Worker.WorkEvent.store(event, std::memory_order_release);
  IHostServices_ResetEvent(host, event, 0);

  Worker.StateOwners.store(2, std::memory_order_release);
  HostThread thread = nullptr;
  if (IsFailure(IHostServices_CreateThread(host, 1, WorkerMain, 0, &thread))) {
    Worker.StateOwners.store(1, std::memory_order_release);
    return FailStart(nullptr);
  }
  Worker.WorkerThread.store(thread, std::memory_order_release);
  IHostServices_Sleep(host, kPauseAfterThreadStart, 0);

  // The worker has run an item once this event is signalled.
  HostEvent ready = nullptr;
  if (IsFailure(IHostServices_CreateEvent(host, 0, &ready))) return FailStart(nullptr);
  IHostServices_ResetEvent(host, ready, 0);
  if (IsFailure(PostWork(1, SignalReady, ready))) return FailStart(ready);
  if (IsFailure(IHostServices_WaitEvent(host, ready, kHostTimeoutIdle, 0))) return FailStart(ready);
  IHostServices_DestroyEvent(host, ready);
  return LOG_S_OK;
}

StatusCode StopWorker() {
  StopWorkerLeaving(nullptr);
  return LOG_S_OK;
}

}  // namespace zelog
