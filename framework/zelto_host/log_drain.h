// Making sure reported entries are in the log file before the process ends.
#pragma once

#include <chrono>

#include "host/web_handler.h"

namespace zelto {

// Runs write barriers (write_barrier.h) on a thread of its own until one succeeds, and returns
// true when that happened within timeout. The thread may still be waiting on the module
// afterwards: call this only on the way out of the process.
bool DrainReportedEntries(zelog::IWebHandler* handler, std::chrono::milliseconds timeout);

}  // namespace zelto
