// The worker's one set of state per process, shared by posting, the worker thread and stop.
//
// PostWork reads StopFlag and the handles without the queue lock, so they are atomics. The
// queue lock and work event are torn down by whichever lets go last of the stopper and a live
// worker: a worker that outlives its join keeps them until it has ended, and the stopper first
// waits for every poster that got past the stop check.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/list.h"
#include "host/host_services.h"
#include "worker/work_queue.h"

namespace zelog {

struct WorkerState {
  ListLinks Queue;             // of WorkItem; guarded by QueueLock
  std::uint32_t PendingCount;  // guarded by QueueLock; never below 0
  std::atomic<HostLock> QueueLock;
  std::atomic<HostEvent> WorkEvent;
  std::atomic<HostThread> WorkerThread;
  std::atomic<std::uint8_t> StopFlag;  // 0 to 1 once, never back
  // PostWork calls that may have passed the stop check and may still use the lock or event.
  std::atomic<std::uint32_t> PostersInFlight;
  // The stopper and, once created, the worker thread. The one that brings it to 0 tears down.
  std::atomic<std::uint32_t> StateOwners;
  // Only StartWorker and StopWorker touch these, one call at a time; the worker reads
  // LeftReadyEvent only after it has become the last owner.
  bool StopperHolds;         // StartWorker made state that the stopper has not let go of
  HostEvent LeftReadyEvent;  // a start-up handshake event to destroy with the rest
};

extern WorkerState Worker;

// The stopper or the worker lets go of the state; the last one destroys the event and the
// lock and disposes of the items still queued.
void LetGoOfWorkerState(IHostServices* host);

}  // namespace zelog
