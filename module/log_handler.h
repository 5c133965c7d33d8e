// The handler object: two interface parts over one reference count. It holds nothing but the
// count; every operation works on module-wide state, so all handlers behave alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "host/log_sink.h"
#include "host/status.h"
#include "host/web_handler.h"

namespace zelog {

struct LogHandler;

// An interface pointer the module hands out is the address of one of these; Owner leads back to
// the block whichever part a call came through.
template <class Interface>
struct LogHandlerPart {
  Interface Face;
  LogHandler* Owner;
};

struct LogHandler {
  LogHandlerPart<IWebHandler>* WebHandlerPart;
  LogHandlerPart<ILogSink>* LogSinkPart;
  std::uint32_t ReferenceCount;  // one count for both parts
  LogHandlerPart<IWebHandler> WebHandler;
  LogHandlerPart<ILogSink> LogSink;
};
static_assert(std::is_standard_layout_v<LogHandlerPart<IWebHandler>>);
static_assert(std::is_standard_layout_v<LogHandlerPart<ILogSink>>);
static_assert(std::is_standard_layout_v<LogHandler>);

// A new block with both parts wired and a count of 0. Null when the host has no memory.
LogHandler* NewLogHandler();

// The one QueryInterface for both parts, on the handler that owns the part the call came through.
// IID_IUnknown answers the IWebHandler part on either part, so the object has one identity.
// LOG_E_INVALID_PARAMETER (out untouched) for a null id or out pointer; LOG_E_NO_INTERFACE
// (out null) for an id other than IID_IUnknown, IID_IWebHandler and IID_ILogSink.
StatusCode QueryLogHandler(LogHandler* handler, const GUID* interfaceId, void** out);
// The counts as the host's atomic operations return them; the block is freed by the Release
// that brings the count to 0.
std::uint32_t AddRefLogHandler(LogHandler* handler);
std::uint32_t ReleaseLogHandler(LogHandler* handler);

}  // namespace zelog
