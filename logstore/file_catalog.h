// The ten log files as the worker finds them, and streams on any one of them for reading. The
// worker stays the only thread that touches the log files: other threads ask it by request.
#pragma once

#include <stdio.h>

#include <cstdint>

#include "host/status.h"
#include "logstore/file_set.h"
#include "worker/sync_request.h"

namespace zelog {

// Names no numbered file: the reader's own ReadStream on CurrentLogPath.
constexpr std::uint32_t kCurrentLogFile = 0;

struct LogFileFacts {
  std::uint32_t Exists;           // 1 when it is there as a regular file, else 0
  std::int64_t ModificationTime;  // seconds since 1970-01-01 UTC, as the file status gives it
  std::uint64_t Size;             // bytes on disk, past 4 GiB too
};

struct LogFileCatalog {
  LogFileFacts Files[kLogFileCount];  // Files[n - 1] for zeerror<n>.log
  std::uint32_t CurrentNumber;        // the file logged into, 0 when there is none
};

struct CatalogRequest {
  RequestHeader Header;    // Tag TAG_FILE_REQUEST, Status LOG_E_PENDING at the start
  LogFileCatalog Catalog;  // filled by the worker; copied out after a successful wait
};

// From any thread but the worker: the status of the ten files, into *catalog. 0 with the
// catalog filled; otherwise LOG_E_NO_MEMORY or the failure of the event, the post or the wait,
// and *catalog is unchanged.
StatusCode CatalogLogFiles(LogFileCatalog* catalog);

// A worker routine; data is a CatalogRequest.
void StatLogFiles(void* data);

// On the worker: a new text-mode read stream on log file number (1 to 10) of LogDirectory,
// which the caller closes; null when the file is missing or logging has no directory yet.
FILE* OpenLogFileForReading(std::uint32_t number);

}  // namespace zelog
