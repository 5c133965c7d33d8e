// The one worker thread, its queue and its wake rule.
//
// Ordinary work is batched: the worker wakes when 30 items are waiting or when its idle wait
// runs out. Urgent work wakes it at once. The worker runs items one at a time, first in first
// out, without the queue lock held, so routines need no lock of their own.
#pragma once

#include <cstdint>

#include "common/list.h"
#include "host/status.h"

namespace zelog {

// Runs on the worker thread. What it does with its data is its own business.
using WorkRoutine = void (*)(void* data);

struct WorkItem {
  std::uint32_t Tag;  // TAG_WORK_ITEM
  ListLinks Links;    // Next, Previous
  WorkRoutine Routine;
  void* Data;
};

constexpr std::uint32_t kWakeThreshold = 30;

// Starts the worker and waits for it to run its first item. 0 when it runs; LOG_E_FAILURE on
// any failure, after StopWorker has undone what was made. A call while a worker runs changes
// nothing and returns 0.
StatusCode StartWorker();

// Stops the worker for good: every later PostWork is refused. Items still queued are neither
// run nor freed. Always 0.
StatusCode StopWorker();

// Queues routine(data). urgent == 1 wakes the worker at once. On failure nothing was queued and
// the caller still owns data: LOG_E_FAILURE when stopped or not started, LOG_E_NO_MEMORY, or
// the failure of the queue lock.
StatusCode PostWork(std::uint8_t urgent, WorkRoutine routine, void* data);

}  // namespace zelog
