// IWebRequest: one per web request; the host's side of the request and its response.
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
  std::uint32_t(ZELOG_CALL* AddRef)(IWebRequest* self);                                     // 1
  std::uint32_t(ZELOG_CALL* Release)(IWebRequest* self);                                    // 2
  void* Reserved3[7];
  // Succeeds only when the request carries a query; the text is NUL-terminated and raw.
  StatusCode(ZELOG_CALL* GetQuery)(IWebRequest* self, std::uintptr_t* word,
                                   CountedWideString** query);  // 10
  void* Reserved11[6];
  StatusCode(ZELOG_CALL* WriteText)(IWebRequest* self, const char* text);  // 17
  StatusCode(ZELOG_CALL* SetStatus)(IWebRequest* self, std::uint32_t status);  // 18
  void* Reserved19[1];
  // value: a word from IHostServices::PrepareHeaderValue.
  StatusCode(ZELOG_CALL* SetHeader)(IWebRequest* self, const char* name, std::uintptr_t value);  // 20
};

struct IWebRequest {
  const IWebRequestVtbl* Vtbl;
};

ZELOG_SLOT(IWebRequestVtbl, GetQuery, 10);
ZELOG_SLOT(IWebRequestVtbl, WriteText, 17);
ZELOG_SLOT(IWebRequestVtbl, SetStatus, 18);
ZELOG_SLOT(IWebRequestVtbl, SetHeader, 20);

}  // namespace zelog
