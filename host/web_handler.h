// IWebHandler: what the module offers the host's web server.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/call.h"
#include "host/counted_string.h"
#include "host/host_services.h"
#include "host/status.h"
#include "host/web_request.h"

namespace zelog {

struct IWebHandler;

struct IWebHandlerVtbl {
  StatusCode(ZELOG_CALL* QueryInterface)(IWebHandler* self, const GUID* iid, void** out);  // 0
  std::uint32_t(ZELOG_CALL* AddRef)(IWebHandler* self);                                    // 1
  std::uint32_t(ZELOG_CALL* Release)(IWebHandler* self);                                   // 2
  // Hands out the flags word, the path the handler serves and its kind.
  StatusCode(ZELOG_CALL* Describe)(IWebHandler* self, std::uint32_t reserved1,
                                   std::uint32_t reserved2, std::uint32_t* flags,
                                   CountedWideString* path, GUID* kind);  // 3
  // context1 and context2 may not both be 0; fourth must be 0.
  StatusCode(ZELOG_CALL* HandleRequest)(IWebHandler* self, IWebRequest* request,
                                        std::uint32_t context1, std::uint32_t context2,
                                        std::uint32_t fourth);  // 4
};

struct IWebHandler {
  const IWebHandlerVtbl* Vtbl;
};

ZELOG_SLOT(IWebHandlerVtbl, Describe, 3);
ZELOG_SLOT(IWebHandlerVtbl, HandleRequest, 4);

}  // namespace zelog
