#include "worker/sync_request.h"

#include "host/module_references.h"

namespace zelog {

namespace {

// A queued request that the worker will never run: the routine's share is let go unsignalled,
// so the requester's wait runs out as if the routine were late, and its release frees all.
void DiscardRequest(void* data) { ReleaseRequest(static_cast<RequestHeader*>(data)); }

}  // namespace

RequestHeader* AllocateRequest(std::uint32_t size, std::uint32_t tag, StatusCode startingStatus) {
  if (size < sizeof(RequestHeader)) return nullptr;
  IHostServices* host = HostServices;
  auto* block = static_cast<RequestHeader*>(IHostServices_Allocate(host, size));
  if (block == nullptr) return nullptr;
  IHostServices_ZeroMemory(host, block, size);
  block->Tag = tag;
  block->Status = startingStatus;
  block->Event = nullptr;
  block->Owners = 1;
  return block;
}

StatusCode StartRequest(RequestHeader* block, WorkRoutine routine) {
  IHostServices* host = HostServices;
  HostEvent event = nullptr;
  StatusCode status = IHostServices_CreateEvent(host, 0, &event);
  if (IsFailure(status)) return status;
  block->Event = event;
  // The routine's share exists only once the post has handed the block over.
  block->Owners = 2;
  status = PostOwnedWork(1, routine, DiscardRequest, block);
  if (IsFailure(status)) {
    block->Owners = 1;
    return status;
  }
  return LOG_S_OK;
}

StatusCode AwaitRequest(RequestHeader* block, std::uint32_t timeout) {
  const StatusCode status = IHostServices_WaitEvent(HostServices, block->Event, timeout, 0);
  return IsFailure(status) ? status : LOG_S_OK;
}

StatusCode RunRequest(RequestHeader* block, WorkRoutine routine, std::uint32_t timeout) {
  const StatusCode status = StartRequest(block, routine);
  return IsFailure(status) ? status : AwaitRequest(block, timeout);
}

void ReleaseRequest(RequestHeader* block) {
  if (block == nullptr) return;
  IHostServices* host = HostServices;
  if (IHostServices_AtomicDecrement(host, &block->Owners) != 0) return;
  if (block->Event != nullptr) IHostServices_DestroyEvent(host, block->Event);
  IHostServices_Free(host, block);
}

void CompleteRequest(RequestHeader* block) {
  IHostServices* host = HostServices;
  IHostServices_SetEvent(host, block->Event, 0);
  ReleaseRequest(block);
}

}  // namespace zelog
