// The paged reader's request: one request to the worker reads a whole block of a log file's
// bytes as they are on disk, many lines at once, and the requester finds the lines in it.
#pragma once

#include <cstdint>

#include "host/status.h"
#include "logstore/line_reader.h"
#include "worker/sync_request.h"

namespace zelog {

constexpr std::uint32_t kLogBlockBytes = 64 * 1024;
// The first line of a file, CR and LF included, is its identity: a file cleared or made anew
// starts with another line (its time differs), so a cursor handed out earlier can tell.
constexpr std::uint32_t kIdentityBytes = kLineBufferBytes + 1;
// An offset past the end of any file: a backward block from it ends at the end of the file.
constexpr std::uint64_t kPastEveryLogFile = UINT64_MAX;

struct LogBlockRequest {
  RequestHeader Header;      // Tag TAG_READ_REQUEST, Status LOG_E_FAILURE at the start
  std::uint32_t FileNumber;  // kCurrentLogFile, or 1 to 10
  std::uint32_t Backward;    // 0: the bytes from Offset - 1 on; 1: the bytes that end at Offset
  std::uint64_t Offset;      // cut to the file's size
  // Filled by the worker; read only after a successful wait.
  std::uint64_t FileSize;
  std::uint64_t BlockStart;  // the file offset of Bytes[0]
  std::uint32_t Length;      // bytes in Bytes
  std::uint32_t Identity;    // of the file's first line; 0 while the file has no whole line
  char Bytes[kLogBlockBytes];
};

// From any thread but the worker. A forward block starts one byte before offset, so that the
// caller sees whether offset is a line start; a backward block ends at offset, or at the end
// of the file when offset is past it. On success *block is the caller's until
// ReleaseLogBlock; LOG_E_NOT_FOUND when the file is missing, LOG_E_NO_MEMORY, or the failure
// of the event, the post or the wait, and *block is null.
StatusCode ReadLogBlock(std::uint32_t fileNumber, std::uint32_t backward, std::uint64_t offset,
                        LogBlockRequest** block);
// The same in two steps, so that the caller can read ahead: StartLogBlock posts the request
// and on success hands *block over at once, to be read only after AwaitLogBlock succeeded.
// AwaitLogBlock (at most once) answers as ReadLogBlock does. Either way the caller ends with
// ReleaseLogBlock, which it may call without waiting: the worker's read then goes unread.
StatusCode StartLogBlock(std::uint32_t fileNumber, std::uint32_t backward, std::uint64_t offset,
                         LogBlockRequest** block);
StatusCode AwaitLogBlock(LogBlockRequest* block);
void ReleaseLogBlock(LogBlockRequest* block);

// The identity of a first line: FNV-1a over its bytes.
std::uint32_t LogFileIdentity(const char* bytes, std::uint32_t length);

// A worker routine; data is a LogBlockRequest.
void ReadLogBytes(void* data);

}  // namespace zelog
