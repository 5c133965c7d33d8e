// Making sure reported entries are in the log file before the process ends.
#pragma once

#include <chrono>

#include "host/web_handler.h"

namespace zelto {

// The module writes entries from a queue on its own thread and offers no flush; but its
// worker takes work in order, so once the first line of a listing has been read, every entry
// reported before the listing began is in the file. Starts a listing whose output goes
// nowhere and returns true when its status arrives within timeout. The listing may still be
// running on its own thread afterwards: call this only on the way out of the process.
bool DrainReportedEntries(zelog::IWebHandler* handler, std::chrono::milliseconds timeout);

}  // namespace zelto
