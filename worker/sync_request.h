// Synchronous requests: a thread hands the worker a request block and waits for its event.
//
// A block has two owners, the requester and the worker's routine. The last of them to let go
// frees the block and destroys its event, so a request whose wait runs out neither leaks nor
// has its routine write into freed memory when the routine runs later.
#pragma once

#include <cstdint>

#include "host/host_services.h"
#include "host/status.h"
#include "worker/work_queue.h"

namespace zelog {

// The common start of every request block; FileRequest and ReadRequest extend it.
struct RequestHeader {
  std::uint32_t Tag;
  StatusCode Status;     // the starting value, then the routine's outcome
  HostEvent Event;       // signalled by the routine when it is done with the block
  std::uint32_t Owners;  // 2 while both the requester and the routine hold the block
};

// Allocates a cleared block of size bytes (at least sizeof(RequestHeader)) with Tag and the
// starting Status set. Null when no memory.
RequestHeader* AllocateRequest(std::uint32_t size, std::uint32_t tag, StatusCode startingStatus);

// Creates the event, posts routine(block) as urgent work and waits up to timeout. Returns the
// failure of the event, the post or the wait, or else 0; the block is then the caller's to read
// (Status and its own fields) until ReleaseRequest. After a failure the caller only calls
// ReleaseRequest.
StatusCode RunRequest(RequestHeader* block, WorkRoutine routine, std::uint32_t timeout);

// RunRequest in two steps, so that the requester can do other work while the worker runs the
// routine: StartRequest creates the event and posts; after its success AwaitRequest waits (once)
// and answers as RunRequest does. After a failure of either the caller only calls
// ReleaseRequest, which it may also call instead of AwaitRequest.
StatusCode StartRequest(RequestHeader* block, WorkRoutine routine);
StatusCode AwaitRequest(RequestHeader* block, std::uint32_t timeout);

// The requester lets go of its block: freed now, or by the routine when it still runs.
void ReleaseRequest(RequestHeader* block);

// The routine's last act: signal the requester and let go of the block.
void CompleteRequest(RequestHeader* block);

}  // namespace zelog
