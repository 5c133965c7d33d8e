/*
 * Reads blocks of log files on the worker for requesters on other threads. StartLogBlock posts a
 * request whose routine, ReadLogBytes, opens the file, fills the request and stores the outcome in
 * its header; AwaitLogBlock waits for that and passes the outcome on. Within one read the file's
 * size comes first, since it bounds both the identity and the block, and the identity comes before
 * the block because both use the same buffer.
 */
#include "logstore/block_reader.h"

#include "common/record_tags.h"
#include "host/module_references.h"
#include "logstore/file_catalog.h"
#include "logstore/file_set.h"
#include "platform/platform.h"

namespace zelog {

namespace {

// False means an offset out of range, a failed seek or a read error; a read cut short by the end
// of the file succeeds with a smaller *got.
bool ReadAt(FILE* stream, std::uint64_t offset, char* bytes, std::uint32_t count,
            std::uint32_t* got) {
  *got = 0;
  if (count == 0) return true;
  if (offset > static_cast<std::uint64_t>(INT64_MAX)) return false;
  if (_fseeki64(stream, static_cast<std::int64_t>(offset), SEEK_SET) != 0) return false;
  *got = static_cast<std::uint32_t>(fread(bytes, 1, count, stream));
  return *got == count || feof(stream) != 0;
}

// The first line's identity, read into the block's own bytes before the block itself is.
bool ReadIdentity(FILE* stream, LogBlockRequest* request) {
  std::uint32_t got = 0;
  const std::uint64_t wanted =
      request->FileSize < kIdentityBytes ? request->FileSize : kIdentityBytes;
  if (!ReadAt(stream, 0, request->Bytes, static_cast<std::uint32_t>(wanted), &got)) return false;
  std::uint32_t length = 0;
  while (length < got && request->Bytes[length] != '\n') ++length;
  if (length < got) {
    // The LF counts: for "ab\r\n" length stops at 3 and 4 bytes are hashed.
    request->Identity = LogFileIdentity(request->Bytes, length + 1);
  } else if (got == kIdentityBytes) {
    request->Identity = LogFileIdentity(request->Bytes, got);  // a first line over the limit
  } else {
    request->Identity = 0;  // no whole line yet
  }
  return true;
}

StatusCode ReadBlockFrom(FILE* stream, LogBlockRequest* request) {
  // 64-bit positions: a log file may pass 2 GiB, where long has 32 bits (Windows).
  if (_fseeki64(stream, 0, SEEK_END) != 0) return LOG_E_FAILURE;
  const std::int64_t size = _ftelli64(stream);
  if (size < 0) return LOG_E_FAILURE;
  request->FileSize = static_cast<std::uint64_t>(size);
  if (!ReadIdentity(stream, request)) return LOG_E_FAILURE;

  std::uint64_t start = 0;
  std::uint64_t end = 0;
  if (request->Backward != 0) {
    // With a size of 100000, kPastEveryLogFile gives end 100000 and start 34464.
    end = request->Offset < request->FileSize ? request->Offset : request->FileSize;
    start = end > kLogBlockBytes ? end - kLogBlockBytes : 0;
  } else {
    // Offset 500 starts at 499, so Bytes[0] is the byte before it; offset 0 has none and starts at
    // 0.
    start = request->Offset > 0 ? request->Offset - 1 : 0;
    // Keeps the unsigned subtraction below from wrapping; an offset far past the end yields an
    // empty block and success.
    if (start > request->FileSize) start = request->FileSize;
    end = request->FileSize - start > kLogBlockBytes ? start + kLogBlockBytes : request->FileSize;
  }
  request->BlockStart = start;
  std::uint32_t got = 0;
  if (!ReadAt(stream, start, request->Bytes, static_cast<std::uint32_t>(end - start), &got)) {
    return LOG_E_FAILURE;
  }
  // The count really read, which is less than planned if the file shrank after its size was taken.
  request->Length = got;
  return LOG_S_OK;
}

// The current file or a numbered one, through a stream of its own opened and closed around
// this one block, so that no stream on it outlives the request.
FILE* OpenBlockStream(std::uint32_t fileNumber) {
  char name[kLogFileNameBytes];
  if (fileNumber == kCurrentLogFile) {
    if (CurrentLogPath[0] == '\0') return nullptr;
    return OpenBinaryStream(CurrentLogPath);
  }
  if (LogDirectory[0] == '\0' || fileNumber < 1 || fileNumber > kLogFileCount) return nullptr;
  if (!FormatLogFileName(name, fileNumber)) return nullptr;
  return OpenBinaryStream(name);
}

}  // namespace

std::uint32_t LogFileIdentity(const char* bytes, std::uint32_t length) {
  std::uint32_t hash = 2166136261u;
  for (std::uint32_t i = 0; i < length; ++i) {
    // Without the cast, a signed char of 0xE9 would be extended to 0xFFFFFFE9 and change the hash.
    hash ^= static_cast<unsigned char>(bytes[i]);
    hash *= 16777619u;
  }
  // 0 stands for a file without a whole line.
  return hash != 0 ? hash : 1;
}

void ReadLogBytes(void* data) {
  auto* request = static_cast<LogBlockRequest*>(data);
  // Stays the answer when no stream could be opened, whatever the reason.
  StatusCode status = LOG_E_NOT_FOUND;
  if (FILE* stream = OpenBlockStream(request->FileNumber)) {
    status = ReadBlockFrom(stream, request);
    fclose(stream);
  }
  // Stored before completion, because the requester reads it once its wait ends; the request is
  // not touched afterwards.
  request->Header.Status = status;
  CompleteRequest(&request->Header);
}

StatusCode StartLogBlock(std::uint32_t fileNumber, std::uint32_t backward, std::uint64_t offset,
                         LogBlockRequest** block) {
  *block = nullptr;
  RequestHeader* header = AllocateRequest(sizeof(LogBlockRequest), TAG_READ_REQUEST, LOG_E_FAILURE);
  if (header == nullptr) return LOG_E_NO_MEMORY;
  // Valid only while Header is the first member of LogBlockRequest.
  auto* request = reinterpret_cast<LogBlockRequest*>(header);
  request->FileNumber = fileNumber;
  request->Backward = backward;
  request->Offset = offset;
  const StatusCode status = StartRequest(header, ReadLogBytes);
  if (IsFailure(status)) {
    ReleaseRequest(header);
    return status;
  }
  *block = request;
  return LOG_S_OK;
}

StatusCode AwaitLogBlock(LogBlockRequest* block) {
  const StatusCode status = AwaitRequest(&block->Header, kHostTimeoutRequest);
  // A failed wait hides the worker's status, which may not have been written yet.
  return IsFailure(status) ? status : block->Header.Status;
}

StatusCode ReadLogBlock(std::uint32_t fileNumber, std::uint32_t backward, std::uint64_t offset,
                        LogBlockRequest** block) {
  LogBlockRequest* started = nullptr;
  StatusCode status = StartLogBlock(fileNumber, backward, offset, &started);
  if (!IsFailure(status)) status = AwaitLogBlock(started);
  if (IsFailure(status)) {
    // started is still null when the start failed, which ReleaseLogBlock accepts.
    ReleaseLogBlock(started);
    *block = nullptr;
    return status;
  }
  *block = started;
  return LOG_S_OK;
}

void ReleaseLogBlock(LogBlockRequest* block) {
  if (block != nullptr) ReleaseRequest(&block->Header);
}

}  // namespace zelog
