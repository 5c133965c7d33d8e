// A complete IWebRequest vtable from the slots an implementation offers: QueryInterface that
// answers IUnknown and IWebRequest unless the implementation brings its own, and every reserved
// slot filled with a function that answers failure, so that no caller jumps through a null
// pointer.
#pragma once

#include "host/web_request.h"

namespace zelto {

struct WebRequestSlots {
  zelog::StatusCode(ZELOG_CALL* QueryInterface)(zelog::IWebRequest* self, const GUID* iid,
                                                void** out) = nullptr;
  std::uint32_t(ZELOG_CALL* AddRef)(zelog::IWebRequest* self);
  std::uint32_t(ZELOG_CALL* Release)(zelog::IWebRequest* self);
  zelog::StatusCode(ZELOG_CALL* GetQuery)(zelog::IWebRequest* self, std::uintptr_t* word,
                                          zelog::CountedWideString** query);
  zelog::StatusCode(ZELOG_CALL* WriteText)(zelog::IWebRequest* self, const char* text);
  zelog::StatusCode(ZELOG_CALL* SetStatus)(zelog::IWebRequest* self, std::uint32_t status);
  zelog::StatusCode(ZELOG_CALL* SetHeader)(zelog::IWebRequest* self, const char* name,
                                           std::uintptr_t value);
};

zelog::IWebRequestVtbl MakeWebRequestVtbl(const WebRequestSlots& slots);

}  // namespace zelto
