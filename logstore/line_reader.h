// The reader: one line of the current log file back into a LogEntry.
#pragma once

#include <cstdint>

#include "host/log_sink.h"
#include "host/status.h"
#include "worker/sync_request.h"

namespace zelog {

constexpr std::uint32_t kLineBufferBytes = 4096;

struct LogEntry {
  EntryType Type;
  std::uint64_t Time;  // never written by the reader
  char CreationTime[32];
  char Source[64];
  char Status[64];
  char Information[4096];
};

// The byte offset on disk at which the next line starts; a listing starts at 0.
using ReadCursor = std::uint64_t;

struct ReadRequest {
  RequestHeader Header;  // Tag TAG_READ_REQUEST, Status LOG_E_FAILURE at the start
  ReadCursor Cursor;
  LogEntry* Entry;  // the caller's record, for the record
  // kCurrentLogFile, or the number of the log file to read
  std::uint32_t FileNumber;
  LogEntry Parsed;  // where ReadLine parses; copied to Entry after a successful wait
};

// Reads the line at *cursor into *entry and moves the cursor past it. LOG_E_NO_MORE_ENTRIES at
// the end of the file, and also where the cursor no longer stands at a line start (the byte
// before it is no line feed): the file was cleared and written anew under a running listing,
// or is shorter now, and what the cursor points at is the middle of some other line, so the
// listing ends rather than show a wrong entry. A line ends only at a line feed or the end of
// the file; every other byte (0xFF included) is text. The cursor and the entry change only on
// success.
StatusCode ReadNextEntry(ReadCursor* cursor, LogEntry* entry);
// The same in log file fileNumber (1 to 10), which need not be the current one;
// kCurrentLogFile reads the current file as ReadNextEntry does. LOG_E_NOT_FOUND when the file
// is missing.
StatusCode ReadNextEntryFrom(std::uint32_t fileNumber, ReadCursor* cursor, LogEntry* entry);

// Parses one line of length bytes (its CR LF not counted) into *entry, as ReadNextEntry does.
// The text is changed in place, and text[length] must be writable.
void ParseLogLine(char* text, std::uint32_t length, LogEntry* entry);

// A worker routine; data is a ReadRequest.
void ReadLine(void* data);

}  // namespace zelog
