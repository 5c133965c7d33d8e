// A count that goes up whenever an entry is queued or the current file is cleared: a reader
// that waits for new entries watches it instead of asking the worker again and again, and a
// host that parks waiting readers watches it through LogChanges.
#pragma once

#include <cstdint>

#include "host/log_changes.h"

namespace zelog {

// Any thread. The value only means something compared with an earlier one.
std::uint32_t LogChangeCount();
void NoteLogChange();

// The module's one ILogChanges, which answers LogChangeCount; it lives as long as the module.
ILogChanges* LogChanges();

}  // namespace zelog
