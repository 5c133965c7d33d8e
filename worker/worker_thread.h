// Starting and stopping the one worker thread that runs the queue of work_queue.h.
#pragma once

#include "host/status.h"

namespace zelog {

// Starts the worker and waits for it to run its first item. 0 when it runs; LOG_E_FAILURE on
// any failure, after StopWorker has undone what was made. A call while a worker runs changes
// nothing and returns 0.
StatusCode StartWorker();

// Stops the worker for good: every later PostWork and StartWorker is refused. Items still
// queued are not run: their blocks are freed and their data handed to their discard routine.
// When the worker has not ended within the join, it keeps the queue lock and event and frees
// them itself once it ends. Always 0. StartWorker and StopWorker are called one at a time.
StatusCode StopWorker();

}  // namespace zelog
