// The one worker thread's queue and its wake rule; worker_thread.h starts and stops the thread.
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
  WorkRoutine Discard;  // null, or what takes Data back when the item is never run
};

constexpr std::uint32_t kWakeThreshold = 30;

// Queues routine(data). urgent == 1 wakes the worker at once. On failure nothing was queued and
// the caller still owns data: LOG_E_FAILURE when stopped or not started, LOG_E_NO_MEMORY, or
// the failure of the queue lock.
StatusCode PostWork(std::uint8_t urgent, WorkRoutine routine, void* data);

// PostWork for data that the worker owns once the post succeeds: when the worker stops before
// running the item, discard(data) is called in place of routine, on the stopping thread or on
// the worker as it ends. A PendingEntry is posted this way with a routine that frees it.
StatusCode PostOwnedWork(std::uint8_t urgent, WorkRoutine routine, WorkRoutine discard, void* data);

}  // namespace zelog
