// Starting, stopping and clearing the log: each a request that the worker runs on the file set.
#pragma once

#include "host/status.h"

namespace zelog {

// Called from any thread but the worker.
StatusCode StartLogging();  // starts the worker, makes the directory, opens the current file
StatusCode StopLogging();   // closes the file on the worker, then stops the worker; always 0
StatusCode ClearLog();      // empties the current file; LOG_E_FAILURE when that failed

}  // namespace zelog
