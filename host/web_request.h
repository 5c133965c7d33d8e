// IWebRequest: one per web request; the host's side of the request and its response.
//
// The host hands one to IWebHandler::HandleRequest and it is valid only during that call, on
// that call's thread; the module keeps no pointer to it afterwards. The module sets the status
// and its headers before it writes the first piece of the body; the host sends them before
// that piece and ends the response itself when HandleRequest returns (with 500 when no status
// was set). Each slot's comment is what the module relies on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/call.h"
#include "host/counted_string.h"
#include "host/host_services.h"
#include "host/status.h"

namespace zelog {

struct IWebRequest;

struct IWebRequestVtbl {
  StatusCode(ZELOG_CALL* QueryInterface)(IWebRequest* self, const GUID* iid, void** out);  // 0
  std::uint32_t(ZELOG_CALL* AddRef)(IWebRequest* self);                                    // 1
  std::uint32_t(ZELOG_CALL* Release)(IWebRequest* self);                                   // 2
  void* Reserved3[7];
  // Succeeds only when the request carries a query (the text after '?', even an empty one);
  // then *query describes it as UTF-16, raw (no percent-decoding), with a NUL after Length, and
  // stays valid and unchanged for the rest of the call. *word is the host's and is not used.
  StatusCode(ZELOG_CALL* GetQuery)(IWebRequest* self, std::uintptr_t* word,
                                   CountedWideString** query);  // 10
  void* Reserved11[6];
  // Appends the NUL-terminated text to the body. The host copies or sends it before it returns,
  // so the module may reuse its buffer at once. The module does not test the result: a host
  // whose client has gone away drops what follows.
  StatusCode(ZELOG_CALL* WriteText)(IWebRequest* self, const char* text);  // 17
  // The answer's HTTP status (the module sets 200, 400 or 500), before any body is written.
  StatusCode(ZELOG_CALL* SetStatus)(IWebRequest* self, std::uint32_t status);  // 18
  void* Reserved19[1];
  // Adds the header name with the value that the word from IHostServices::PrepareHeaderValue
  // stands for; before any body is written. The name is a literal of the module's.
  StatusCode(ZELOG_CALL* SetHeader)(IWebRequest* self, const char* name,
                                    std::uintptr_t value);  // 20
};

struct IWebRequest {
  const IWebRequestVtbl* Vtbl;
};

ZELOG_SLOT(IWebRequestVtbl, GetQuery, 10);
ZELOG_SLOT(IWebRequestVtbl, WriteText, 17);
ZELOG_SLOT(IWebRequestVtbl, SetStatus, 18);
ZELOG_SLOT(IWebRequestVtbl, SetHeader, 20);

// Calls through the vtable, one for each slot the module uses (see host/call.h); the module's
// buffered response forwards the first three to the host's request.
inline StatusCode IWebRequest_QueryInterface(IWebRequest* self, const GUID* iid, void** out) {
  return self->Vtbl->QueryInterface(self, iid, out);
}
inline std::uint32_t IWebRequest_AddRef(IWebRequest* self) { return self->Vtbl->AddRef(self); }
inline std::uint32_t IWebRequest_Release(IWebRequest* self) { return self->Vtbl->Release(self); }
inline StatusCode IWebRequest_GetQuery(IWebRequest* self, std::uintptr_t* word,
                                       CountedWideString** query) {
  return self->Vtbl->GetQuery(self, word, query);
}
inline StatusCode IWebRequest_WriteText(IWebRequest* self, const char* text) {
  return self->Vtbl->WriteText(self, text);
}
inline StatusCode IWebRequest_SetStatus(IWebRequest* self, std::uint32_t status) {
  return self->Vtbl->SetStatus(self, status);
}
inline StatusCode IWebRequest_SetHeader(IWebRequest* self, const char* name, std::uintptr_t value) {
  return self->Vtbl->SetHeader(self, name, value);
}

}  // namespace zelog
