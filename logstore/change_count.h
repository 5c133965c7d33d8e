// A count that goes up whenever an entry is queued or the current file is cleared: a reader
// that waits for new entries watches it instead of asking the worker again and again.
#pragma once

#include <cstdint>

namespace zelog {

// Any thread. The value only means something compared with an earlier one.
std::uint32_t LogChangeCount();
void NoteLogChange();

}  // namespace zelog
