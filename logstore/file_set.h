// The set of ten log files: the directory, the choice of the current file, and its two
// streams. Only the worker thread touches the streams and CurrentLogPath.
#pragma once

#include <stdio.h>

#include <cstdint>

#include "host/status.h"
#include "worker/sync_request.h"

namespace zelog {

constexpr std::uint32_t kLogFileCount = 10;
constexpr std::uint32_t kSystemDirectoryChars = 261;
constexpr std::uint32_t kLogDirectoryBytes = 288;
constexpr std::uint32_t kCurrentLogPathBytes = 272;
constexpr std::uint32_t kLogFileNameBytes = 293;
constexpr std::uint32_t kLogFileLeafBytes = 16;  // "zeerror10.log" and its NUL

extern char LogDirectory[kLogDirectoryBytes];
extern char CurrentLogPath[kCurrentLogPathBytes];
extern FILE* AppendStream;  // "a", text mode; null when not open
extern FILE* ReadStream;    // "r", text mode; null when not open

struct FileRequest {
  RequestHeader Header;  // Tag TAG_FILE_REQUEST, Status LOG_E_PENDING at the start
};

// Called from any thread but the worker.
StatusCode StartLogging();  // starts the worker, makes the directory, opens the current file
StatusCode StopLogging();   // closes the file on the worker, then stops the worker; always 0
StatusCode ClearLog();      // empties the current file; LOG_E_FAILURE when that failed

// Inside the log store.
StatusCode PrepareLogDirectory(char* destination);
StatusCode ChooseLogFile(char* destination);
// The name of log file number (1 to 10) without its directory, into leaf of bytes bytes; and
// its full name in LogDirectory, into name of kLogFileNameBytes. False when it does not fit.
bool FormatLogFileLeaf(char* leaf, std::uint32_t bytes, std::uint32_t number);
bool FormatLogFileName(char* name, std::uint32_t number);
// What the file status tells of one log file. Times are 64-bit: a 32-bit one makes a file
// modified after 2038 the oldest of all.
struct LogFileStatus {
  std::int64_t ModificationTime;  // seconds since 1970-01-01 UTC
  std::uint64_t Size;             // bytes, past 4 GiB too
  std::uint32_t Regular;          // 1 for a regular file; 0 for a link, a directory or a device
};
// LOG_E_NOT_FOUND when nothing is at path. A link is described, not followed.
StatusCode StatFile(const char* path, LogFileStatus* status);

// Worker routines; data is a FileRequest.
void OpenLogFiles(void* data);
void ClearLogFiles(void* data);
void CloseLogFiles(void* data);

// On the worker: makes sure AppendStream is open before a write, reopening CurrentLogPath
// when the set was left closed by a failed clear. True when the stream is open.
bool EnsureAppendStream();

}  // namespace zelog
