#include "framework/web_bridge/web_request_table.h"

#include "framework/services/query_interface.h"
#include "host/identifiers.h"

namespace zelto {

namespace {

zelog::StatusCode ZELOG_CALL QueryInterface(zelog::IWebRequest* self, const GUID* iid, void** out) {
  return AnswerQueryInterface(self, iid, out, zelog::IID_IWebRequest);
}

zelog::StatusCode ZELOG_CALL Reserved(zelog::IWebRequest*) { return zelog::HOST_E_UNAVAILABLE; }

}  // namespace

zelog::IWebRequestVtbl MakeWebRequestVtbl(const WebRequestSlots& slots) {
  void* const r = reinterpret_cast<void*>(&Reserved);
  return {
      .QueryInterface = slots.QueryInterface != nullptr ? slots.QueryInterface : QueryInterface,
      .AddRef = slots.AddRef,
      .Release = slots.Release,
      .Reserved3 = {r, r, r, r, r, r, r},
      .GetQuery = slots.GetQuery,
      .Reserved11 = {r, r, r, r, r, r},
      .WriteText = slots.WriteText,
      .SetStatus = slots.SetStatus,
      .Reserved19 = {r},
      .SetHeader = slots.SetHeader,
  };
}

}  // namespace zelto
