#include "worker/work_queue.h"

#include "common/record_tags.h"
#include "host/module_references.h"
#include "worker/worker_state.h"

namespace zelog {

namespace {

StatusCode LinkWorkItem(std::uint8_t urgent, WorkRoutine routine, WorkRoutine discard, void* data) {
  // The flag is read in the same total order as StopWorker's store and its count of posters:
  // either this post sees the flag, or the stopper sees this post in flight and waits for it.
  if (Worker.StopFlag.load(std::memory_order_seq_cst) != 0) return LOG_E_FAILURE;
  HostLock lock = Worker.QueueLock.load(std::memory_order_acquire);
  if (lock == nullptr || Worker.WorkerThread.load(std::memory_order_acquire) == nullptr) {
    return LOG_E_FAILURE;
  }
  IHostServices* host = HostServices;
  auto* item = static_cast<WorkItem*>(IHostServices_Allocate(host, sizeof(WorkItem)));
  if (item == nullptr) return LOG_E_NO_MEMORY;
  item->Tag = TAG_WORK_ITEM;
  item->Routine = routine;
  item->Data = data;
  item->Discard = discard;
  if (Worker.StopFlag.load(std::memory_order_seq_cst) != 0) {
    IHostServices_Free(host, item);
    return LOG_E_FAILURE;
  }
  const StatusCode status = IHostServices_AcquireLock(host, lock, 1);
  if (IsFailure(status)) {
    IHostServices_Free(host, item);
    return status;
  }
  InsertListTail(&Worker.Queue, &item->Links);
  ++Worker.PendingCount;
  // Ordinary work waits for a batch; a batch once reached wakes the worker on every post.
  if (urgent == 1 || Worker.PendingCount >= kWakeThreshold) {
    IHostServices_SetEvent(host, Worker.WorkEvent.load(std::memory_order_acquire), 0);
  }
  IHostServices_ReleaseLock(host, lock);
  return status;
}

}  // namespace

StatusCode PostOwnedWork(std::uint8_t urgent, WorkRoutine routine, WorkRoutine discard,
                         void* data) {
  Worker.PostersInFlight.fetch_add(1, std::memory_order_seq_cst);
  const StatusCode status = LinkWorkItem(urgent, routine, discard, data);
  Worker.PostersInFlight.fetch_sub(1, std::memory_order_release);
  return status;
}

StatusCode PostWork(std::uint8_t urgent, WorkRoutine routine, void* data) {
  return PostOwnedWork(urgent, routine, nullptr, data);
}

}  // namespace zelog
