// Knowing that reported entries are in the log file. The module writes entries from a queue on
// its own thread and offers no flush, but its worker takes work in order, and a synchronous
// request (the file list of Enum) is served only after every item queued before it: once that
// request has answered, every entry WriteEntry took before it began is written and flushed.
#pragma once

#include <chrono>
#include <cstdint>

#include "framework/services/mutex.h"
#include "host/web_handler.h"

namespace zelto {

// One file-list Enum through handler whose answer goes nowhere; true when the module answered
// it with a success status (its request reached the worker and came back in time).
bool RunWriteBarrier(zelog::IWebHandler* handler);

// Shares barriers between the threads that wait at the same time: one barrier runs at a time,
// and every thread that arrived while it ran is served by the next one, so eight clients
// posting at once cost about two barriers, not eight.
class WriteBarrier {
 public:
  // handler must outlive the barrier; no reference is added.
  explicit WriteBarrier(zelog::IWebHandler* handler) : handler_(handler) {}

  // Returns true once a barrier that began after this call has succeeded: every entry the
  // calling thread had WriteEntry take before the call is then in the file. A barrier that
  // fails (no memory, the worker slower than the module's request timeout) is tried again
  // until deadline; false when none succeeded by then.
  bool WaitForEarlierEntries(std::chrono::steady_clock::time_point deadline);

 private:
  zelog::IWebHandler* handler_;
  Mutex lock_;
  CondVar finished_;
  std::uint64_t started_ GUARDED_BY(lock_) = 0;    // barriers begun, numbered from 1
  std::uint64_t succeeded_ GUARDED_BY(lock_) = 0;  // the number of the latest that succeeded
  bool running_ GUARDED_BY(lock_) = false;
};

}  // namespace zelto
