// The open, clear and close routines the worker runs on the file set, and the requests that
// other threads make of them.
#include "logstore/file_requests.h"

#include "common/record_tags.h"
#include "logstore/change_count.h"
#include "logstore/file_set_internal.h"
#include "logstore/line_writer.h"
#include "platform/platform.h"
#include "worker/sync_request.h"
#include "worker/worker_thread.h"

namespace zelog {

FILE* AppendStream;
FILE* ReadStream;

namespace {

struct FileRequest {
  RequestHeader Header;  // Tag TAG_FILE_REQUEST, Status LOG_E_PENDING at the start
};

// Set by the close request: from then on the writer leaves the set closed.
bool LogFilesClosedForGood;

void CloseLogStreams() {
  if (AppendStream != nullptr) {
    fflush(AppendStream);
    fclose(AppendStream);
    AppendStream = nullptr;
  }
  if (ReadStream != nullptr) {
    fclose(ReadStream);
    ReadStream = nullptr;
  }
}

// Opens whichever stream on CurrentLogPath is not open; the read stream only once the append
// stream is, since the append open is what makes the file. True when the append stream is open.
bool OpenLogStreams() {
  if (CurrentLogPath[0] == '\0') return false;
  if (AppendStream == nullptr) AppendStream = OpenTextStream(CurrentLogPath, "a");
  if (AppendStream == nullptr) return false;
  if (ReadStream == nullptr) ReadStream = OpenTextStream(CurrentLogPath, "r");
  return true;
}

FileRequest* AsFileRequest(void* data) {
  FileRequest* request = static_cast<FileRequest*>(data);
  return request->Header.Tag == TAG_FILE_REQUEST ? request : nullptr;
}

void CompleteFileRequest(FileRequest* request, StatusCode status) {
  request->Header.Status = status;
  CompleteRequest(&request->Header);
}

// Runs routine on the worker with a new FileRequest and gives its outcome: the stored Status
// after a successful wait, otherwise the failure of the allocation, event, post or wait.
StatusCode RunFileRequest(WorkRoutine routine, std::uint32_t timeout) {
  RequestHeader* block = AllocateRequest(sizeof(FileRequest), TAG_FILE_REQUEST, LOG_E_PENDING);
  if (block == nullptr) return LOG_E_NO_MEMORY;
  StatusCode status = RunRequest(block, routine, timeout);
  if (!IsFailure(status)) status = block->Status;
  ReleaseRequest(block);
  return status;
}

}  // namespace

bool EnsureAppendStream() {
  if (AppendStream != nullptr) return true;
  if (LogFilesClosedForGood) return false;
  return OpenLogStreams();
}

namespace {

// The worker routines; data is a FileRequest.

void OpenLogFiles(void* data) {
  FileRequest* request = AsFileRequest(data);
  if (request == nullptr) return;
  // A start whose open request ran out of time may have opened the set already; those
  // streams are the ones in use and must not be lost.
  if (AppendStream != nullptr) {
    CompleteFileRequest(request, LOG_S_OK);
    return;
  }
  StatusCode choice = LOG_E_FAILURE;
  for (std::uint32_t attempt = 0; attempt < kLogFileCount; ++attempt) {
    choice = ChooseLogFile(CurrentLogPath);
    if (!IsFailure(choice)) {
      OpenLogStreams();
      break;
    }
  }
  // Only the append stream counts: without a read stream, lines are still written.
  CompleteFileRequest(request,
                      !IsFailure(choice) && AppendStream != nullptr ? LOG_S_OK : LOG_E_FAILURE);
}

void ClearLogFiles(void* data) {
  FileRequest* request = AsFileRequest(data);
  if (request == nullptr) return;
  CloseLogStreams();
  if (_unlink(CurrentLogPath) != 0) {
    // The old file is still there: keep logging into it rather than drop every entry.
    OpenLogStreams();
    CompleteFileRequest(request, LOG_E_FAILURE);
    return;
  }
  CompleteFileRequest(request, OpenLogStreams() ? LOG_S_OK : LOG_E_FAILURE);
}

void CloseLogFiles(void* data) {
  FileRequest* request = AsFileRequest(data);
  if (request == nullptr) return;
  ReportLinesLost();
  CloseLogStreams();
  LogFilesClosedForGood = true;
  CompleteFileRequest(request, LOG_S_OK);
}

}  // namespace

StatusCode StartLogging() {
  StatusCode status = StartWorker();
  if (IsFailure(status)) return status;
  if (LogDirectory[0] == '\0') {
    status = PrepareLogDirectory(LogDirectory);
    if (IsFailure(status)) return status;
  } else {
    // A start that failed while its open request waited left that request with the worker,
    // which reads LogDirectory: the retry makes the directory but does not write the name.
    CreateDirectoryA(LogDirectory, nullptr);
  }
  return RunFileRequest(OpenLogFiles, kHostTimeoutRequest);
}

StatusCode StopLogging() {
  // The close goes through the queue, so every entry queued before it is written first.
  RunFileRequest(CloseLogFiles, kHostTimeoutIdle);
  StopWorker();
  return LOG_S_OK;
}

StatusCode ClearLog() {
  const StatusCode status = RunFileRequest(ClearLogFiles, kHostTimeoutRequest);
  NoteLogChange();  // a reader waiting on the old file finds out at once
  return status;
}

}  // namespace zelog
