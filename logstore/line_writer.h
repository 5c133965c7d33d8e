// The writer: one PendingEntry becomes one flushed line of the current log file.
#pragma once

namespace zelog {

constexpr unsigned kTimeTextBytes = 68;
constexpr unsigned kLostReportBytes = 96;

// A worker routine; data is a PendingEntry, which it frees whatever happens.
void WritePendingEntry(void* data);

// Frees a PendingEntry that will never be written.
void DiscardPendingEntry(void* data);

// On the worker: when entries could not be written since the last line that could, says how
// many through the host's debug output (OutputDebugStringA), once.
void ReportLinesLost();

}  // namespace zelog
