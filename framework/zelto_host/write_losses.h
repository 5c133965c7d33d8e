// Whether entries may have been lost on their way into the log file. The module tells no
// caller of WriteEntry that a later write failed; it tells its host's debugger, once per run of
// failed writes: "ZELOG: cannot write to the log file; entries are being lost" at the first,
// and "ZELOG: N entries could not be written to the log file" once a line is written again or
// it stops. The host reads that output and keeps a count of those reports: an answer that
// covers entries handed over after a mark and confirmed by a write barrier is honest only
// when no report came in between and no run of failures is still going on.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "framework/services/mutex.h"

namespace zelto {

class WriteLosses {
 public:
  // Takes the debug output written since its last call, every message whole.
  using TakeOutput = std::function<std::string()>;
  // By default the platform's debug output, which this then owns: nothing else may take it.
  // (Copying it to stderr is the platform's and goes on.)
  explicit WriteLosses(TakeOutput take = TakePlatformDebugOutput) : take_(std::move(take)) {}

  struct Mark {
    std::uint64_t reports = 0;  // loss reports read so far
    bool losing = false;        // the latest of them began a run of failures
  };
  // Reads what is new first.
  Mark Now();
  // True when an entry handed to the module after since, and confirmed by a barrier that
  // ended before this call, may not be in the file. A report between the two cannot be
  // pinned to the entries it counts, so any one of them makes the answer say "may be lost".
  bool MayHaveLostSince(Mark since) {
    const Mark now = Now();
    return now.reports != since.reports || now.losing;
  }

  static std::string TakePlatformDebugOutput();

 private:
  void Read(std::string_view output) REQUIRES(lock_);

  const TakeOutput take_;
  Mutex lock_;
  Mark mark_ GUARDED_BY(lock_);
};

}  // namespace zelto
