// The writer: one PendingEntry becomes one flushed line of the current log file.
#pragma once

namespace zelog {

constexpr unsigned kTimeTextBytes = 68;

// A worker routine; data is a PendingEntry, which it frees whatever happens.
void WritePendingEntry(void* data);

// Frees a PendingEntry that will never be written.
void DiscardPendingEntry(void* data);

}  // namespace zelog
