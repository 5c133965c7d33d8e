// IWebRequestDeferral: a host's offer to answer a request later, without a thread of its own
// waiting meanwhile. A handler asks for it with QueryInterface on the IWebRequest it was handed;
// a host that does not offer it answers a failure, and a handler that must wait then
// waits inside HandleRequest, as before.
//
// Valid, like the request it came from, only during that HandleRequest call; released before
// the call returns.
#pragma once

#include <cstdint>

#include "host/call.h"
#include "host/identifiers.h"
#include "host/log_changes.h"
#include "host/status.h"

namespace zelog {

struct IWebRequestDeferral;

struct IWebRequestDeferralVtbl {
  StatusCode(ZELOG_CALL* QueryInterface)(IWebRequestDeferral* self, const GUID* iid,
                                         void** out);             // 0
  std::uint32_t(ZELOG_CALL* AddRef)(IWebRequestDeferral* self);   // 1
  std::uint32_t(ZELOG_CALL* Release)(IWebRequestDeferral* self);  // 2
  // Asks the host to call HandleRequest again for this request once changes' count differs
  // from seen, once recheckTicks have passed, or once waitTicks have passed since the request
  // was first deferred (ticks of 100 ns). Called before any body is written.
  //
  // On success the host drops the status and headers set so far; the handler then returns
  // without writing anything, and later answers the same query as if it came now. The host may
  // answer several deferred requests with the same query through one call, so the answer
  // must depend on nothing but the query and the log. The host keeps a reference on changes
  // while the request waits.
  //
  // A failure means: answer now. The host refuses once the request's wait is up, while it
  // stops, and after the first body piece.
  StatusCode(ZELOG_CALL* DeferUntilChange)(IWebRequestDeferral* self, ILogChanges* changes,
                                           std::uint32_t seen, std::uint64_t waitTicks,
                                           std::uint64_t recheckTicks);  // 3
  // Says, before anything is written, that this request's answer depends on nothing but its
  // query and the log and changes nothing: the host may then send it also to requests with the
  // same query that came while it was made, and may defer such a request without a call while
  // the count it was deferred at has not moved. The result is not tested.
  StatusCode(ZELOG_CALL* ShareAnswer)(IWebRequestDeferral* self);  // 4
};

struct IWebRequestDeferral {
  const IWebRequestDeferralVtbl* Vtbl;
};

ZELOG_SLOT(IWebRequestDeferralVtbl, DeferUntilChange, 3);
ZELOG_SLOT(IWebRequestDeferralVtbl, ShareAnswer, 4);

inline std::uint32_t IWebRequestDeferral_Release(IWebRequestDeferral* self) {
  return self->Vtbl->Release(self);
}
inline StatusCode IWebRequestDeferral_ShareAnswer(IWebRequestDeferral* self) {
  return self->Vtbl->ShareAnswer(self);
}
inline StatusCode IWebRequestDeferral_DeferUntilChange(IWebRequestDeferral* self,
                                                       ILogChanges* changes, std::uint32_t seen,
                                                       std::uint64_t waitTicks,
                                                       std::uint64_t recheckTicks) {
  return self->Vtbl->DeferUntilChange(self, changes, seen, waitTicks, recheckTicks);
}

}  // namespace zelog
