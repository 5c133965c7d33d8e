// Inside the log store: the current file's two streams, how the file is chosen, and what the
// file status tells. Only logstore's own files (and their tests) include this; the streams are
// touched on the worker thread only.
#pragma once

#include <stdio.h>

#include <cstdint>

#include "host/status.h"
#include "logstore/file_set.h"

namespace zelog {

// From file_set.cpp.
StatusCode PrepareLogDirectory(char* destination);
StatusCode ChooseLogFile(char* destination);
// What the file status tells of one log file. Times are 64-bit: a 32-bit one makes a file
// modified after 2038 the oldest of all.
struct LogFileStatus {
  std::int64_t ModificationTime;  // seconds since 1970-01-01 UTC
  std::uint64_t Size;             // bytes, past 4 GiB too
  std::uint32_t Regular;          // 1 for a regular file; 0 for a link, a directory or a device
};
// LOG_E_NOT_FOUND when nothing is at path. A link is described, not followed.
StatusCode StatFile(const char* path, LogFileStatus* status);

// From file_requests.cpp, whose routines open and close the streams on CurrentLogPath.
extern FILE* AppendStream;  // "a", text mode; null when not open
extern FILE* ReadStream;    // "r", text mode; null when not open
// On the worker: makes sure AppendStream is open before a write, reopening CurrentLogPath when
// the set was left closed by a failed clear. True when the stream is open.
bool EnsureAppendStream();

}  // namespace zelog
