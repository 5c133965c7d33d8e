#include "module/log_handler.h"

#include "host/identifiers.h"
#include "host/module_references.h"
#include "logstore/pending_entry.h"
#include "module/reference_count.h"
#include "web/request_entry.h"

namespace zelog {

namespace {

// Interface pointers are the first member of a standard-layout part, so the two addresses are
// interchangeable.
template <class Interface>
LogHandler* OwnerOf(Interface* self) {
  return reinterpret_cast<LogHandlerPart<Interface>*>(self)->Owner;
}

template <class Interface>
StatusCode ZELOG_CALL PartQueryInterface(Interface* self, const GUID* iid, void** out) {
  return QueryLogHandler(OwnerOf(self), iid, out);
}

template <class Interface>
std::uint32_t ZELOG_CALL PartAddRef(Interface* self) {
  return AddRefLogHandler(OwnerOf(self));
}

template <class Interface>
std::uint32_t ZELOG_CALL PartRelease(Interface* self) {
  return ReleaseLogHandler(OwnerOf(self));
}

const IWebHandlerVtbl kWebHandlerVtbl = {
    PartQueryInterface<IWebHandler>,
    PartAddRef<IWebHandler>,
    PartRelease<IWebHandler>,
    Describe,
    HandleRequest,
};

const ILogSinkVtbl kLogSinkVtbl = {
    PartQueryInterface<ILogSink>,
    PartAddRef<ILogSink>,
    PartRelease<ILogSink>,
    WriteEntry,
};

}  // namespace

LogHandler* NewLogHandler() {
  void* block = IHostServices_Allocate(HostServices, sizeof(LogHandler));
  if (block == nullptr) return nullptr;
  IHostServices_ZeroMemory(HostServices, block, sizeof(LogHandler));
  auto* handler = static_cast<LogHandler*>(block);
  handler->WebHandlerPart = &handler->WebHandler;
  handler->LogSinkPart = &handler->LogSink;
  handler->WebHandler.Face.Vtbl = &kWebHandlerVtbl;
  handler->WebHandler.Owner = handler;
  handler->LogSink.Face.Vtbl = &kLogSinkVtbl;
  handler->LogSink.Owner = handler;
  return handler;
}

StatusCode QueryLogHandler(LogHandler* handler, const GUID* interfaceId, void** out) {
  if (interfaceId == nullptr || out == nullptr) return LOG_E_INVALID_PARAMETER;
  *out = nullptr;
  if (IsEqualId(interfaceId, &IID_IUnknown) || IsEqualId(interfaceId, &IID_IWebHandler)) {
    *out = &handler->WebHandlerPart->Face;
  } else if (IsEqualId(interfaceId, &IID_ILogSink)) {
    *out = &handler->LogSinkPart->Face;
  } else {
    return LOG_E_NO_INTERFACE;
  }
  AddRefLogHandler(handler);
  return LOG_S_OK;
}

std::uint32_t AddRefLogHandler(LogHandler* handler) {
  return RaiseReferenceCount(&handler->ReferenceCount);
}

std::uint32_t ReleaseLogHandler(LogHandler* handler) {
  const std::uint32_t count = IHostServices_AtomicDecrement(HostServices, &handler->ReferenceCount);
  if (count == 0) IHostServices_Free(HostServices, handler);
  return count;
}

}  // namespace zelog
