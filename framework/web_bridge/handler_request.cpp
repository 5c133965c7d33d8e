/*
 * Presents one bridge call to a handler as two interface records, the request and its deferral,
 * and passes what the handler does on to an AnswerSink. Status and headers collect in head_ until
 * the first WriteText, or Finish at the latest, sends them through BeginIfDue; from then on begun_
 * makes the calls that would change the head fail. A handler may instead defer while the head is
 * unsent, and Finish then sends nothing. Both records lead back to the same object and share its
 * reference count.
 */
#include "framework/web_bridge/handler_request.h"

#include <cstring>

#include "framework/web_bridge/ascii_text.h"
#include "framework/web_bridge/utf16_text.h"
#include "framework/web_bridge/web_request_table.h"
#include "host/identifiers.h"

namespace zelto {

using zelog::StatusCode;

namespace {

// The bridge frames every body and dates every answer itself; a handler's own framing
// headers would contradict it.
bool IsBridgeHeader(std::string_view name) {
  return EqualsIgnoringAsciiCase(name, "Transfer-Encoding") ||
         EqualsIgnoringAsciiCase(name, "Content-Length") ||
         EqualsIgnoringAsciiCase(name, "Connection") || EqualsIgnoringAsciiCase(name, "Date") ||
         EqualsIgnoringAsciiCase(name, "Keep-Alive");
}

// A line break inside a name or value would end the header line early, and the rest would be read
// as a further header or as the body.
bool HasLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

constexpr std::uint64_t kTicksPerMicrosecond = 10;

// A tick is 100 nanoseconds: 300,000,000 ticks are 30,000,000 microseconds, or 30 seconds. The
// division drops what is below a microsecond, so 19 ticks become 1.
std::chrono::steady_clock::duration FromTicks(std::uint64_t ticks) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::microseconds(ticks / kTicksPerMicrosecond));
}

}  // namespace

HandlerRequest::HandlerRequest(std::optional<std::string_view> query, AnswerSink* sink,
                               DeferralOffer* offer)
    : record_{{&kVtbl}, this}, deferral_{{&kDeferralVtbl}, this}, sink_(sink), offer_(offer) {
  // An absent query is not an empty one: only the absent one leaves has_query_ false, and GetQuery
  // tells them apart.
  if (query) {
    has_query_ = true;
    query_text_ = Utf8ToUtf16(*query);
    if (query_text_.size() > kMaximumQueryUnits) query_text_.resize(kMaximumQueryUnits);
    // Both lengths are 16-bit counts of bytes, not characters, so the text is cut to its limit
    // before they are taken. The query a=1 has a Length of 6 and, with its NUL, a MaximumLength of
    // 8. query_text_ must not change after this, since Buffer points into it.
    query_.Length = static_cast<std::uint16_t>(query_text_.size() * sizeof(char16_t));
    query_.MaximumLength = static_cast<std::uint16_t>(query_.Length + sizeof(char16_t));
    query_.Buffer = query_text_.data();  // the string's own NUL ends the text
  }
}

HandlerRequest* HandlerRequest::From(zelog::IWebRequest* self) {
  // The cast holds because the interface part comes first in the record, so both have the same
  // address.
  return reinterpret_cast<Record*>(self)->owner;
}

HandlerRequest* HandlerRequest::From(zelog::IWebRequestDeferral* self) {
  return reinterpret_cast<DeferralRecord*>(self)->owner;
}

// The request offers its deferral only where the bridge can park it; both parts answer for the
// same object, so IUnknown is the request's part whichever is asked.
StatusCode HandlerRequest::QueryInterface(zelog::IWebRequest* self, const GUID* iid, void** out) {
  // Tested before iid, so that every later failure can leave a null in *out.
  if (out == nullptr) return zelog::HOST_E_INVALID_PARAMETER;
  *out = nullptr;
  HandlerRequest* request = From(self);
  if (iid == nullptr) return zelog::HOST_E_INVALID_PARAMETER;
  if (zelog::IsEqualId(iid, &zelog::IID_IUnknown) ||
      zelog::IsEqualId(iid, &zelog::IID_IWebRequest)) {
    *out = &request->record_.com;
  } else if (zelog::IsEqualId(iid, &zelog::IID_IWebRequestDeferral) && request->offer_ != nullptr) {
    *out = &request->deferral_.com;
  } else {
    return zelog::HOST_E_INVALID_PARAMETER;
  }
  // Counting on the request's part is right for the deferral too, as there is one count for both.
  AddRef(self);
  return zelog::LOG_S_OK;
}

// The record belongs to the bridge's call, so counting never frees it.
std::uint32_t HandlerRequest::AddRef(zelog::IWebRequest* self) {
  return From(self)->references_.fetch_add(1, std::memory_order_relaxed) + 1;
}

std::uint32_t HandlerRequest::Release(zelog::IWebRequest* self) {
  // fetch_sub returns the count before the change, so one is taken off again: from 2 the caller is
  // told 1.
  return From(self)->references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
}

StatusCode HandlerRequest::GetQuery(zelog::IWebRequest* self, std::uintptr_t* word,
                                    zelog::CountedWideString** query) {
  HandlerRequest* request = From(self);
  if (word != nullptr) *word = 0;
  if (!request->has_query_) {
    if (query != nullptr) *query = nullptr;
    return zelog::HOST_E_NOT_FOUND;
  }
  // The caller gets a pointer into this object, not a copy, so it is good only as long as the
  // request is. An empty query succeeds with a Length of 0.
  if (query != nullptr) *query = &request->query_;
  return zelog::LOG_S_OK;
}

StatusCode HandlerRequest::SetStatus(zelog::IWebRequest* self, std::uint32_t status) {
  HandlerRequest* request = From(self);
  if (request->begun_) return zelog::HOST_E_UNAVAILABLE;
  if (status < 100 || status > 599) return zelog::HOST_E_INVALID_PARAMETER;
  request->head_.status = static_cast<int>(status);
  // Remembered apart from the value, because BeginIfDue turns a status never set into 500.
  request->status_set_ = true;
  return zelog::LOG_S_OK;
}

StatusCode HandlerRequest::SetHeader(zelog::IWebRequest* self, const char* name,
                                     std::uintptr_t value) {
  HandlerRequest* request = From(self);
  const auto* text = reinterpret_cast<const char*>(value);
  // Arguments are checked before begun_, so a bad header is reported as such even after the head
  // has gone.
  if (name == nullptr || text == nullptr || *name == '\0' || HasLineBreak(name) ||
      HasLineBreak(text)) {
    return zelog::HOST_E_INVALID_PARAMETER;
  }
  if (request->begun_) return zelog::HOST_E_UNAVAILABLE;
  // A header the bridge sets itself is dropped, yet the handler is told it succeeded. A name set
  // twice is added twice, not replaced.
  if (!IsBridgeHeader(name)) request->head_.headers.emplace_back(name, text);
  return zelog::LOG_S_OK;
}

StatusCode HandlerRequest::WriteText(zelog::IWebRequest* self, const char* text) {
  HandlerRequest* request = From(self);
  if (text == nullptr) return zelog::HOST_E_INVALID_PARAMETER;
  // Even an empty text sends the head, after which status and headers are fixed.
  request->BeginIfDue();
  if (!request->broken_ && *text != '\0') {
    // Once a write fails, broken_ stays set: later calls report it without going to the sink
    // again.
    request->broken_ = !request->sink_->Write(std::string_view(text, std::strlen(text)));
  }
  return request->broken_ ? zelog::HOST_E_UNAVAILABLE : zelog::LOG_S_OK;
}

void HandlerRequest::BeginIfDue() {
  if (begun_) return;
  // Set before head_ is moved away, so that nothing fills or sends it a second time.
  begun_ = true;
  if (!status_set_) head_.status = 500;
  // Copied only here, which is why ShareAnswer has to come before the first write.
  head_.shareable = shareable_;
  sink_->Begin(std::move(head_));
}

void HandlerRequest::Finish() {
  // A deferred call has no answer to end. Otherwise a handler that wrote nothing still gets its
  // head sent here, with status 500 if it set none.
  if (deferred_) return;
  BeginIfDue();
  sink_->Finish();
}

StatusCode HandlerRequest::DeferralQueryInterface(zelog::IWebRequestDeferral* self, const GUID* iid,
                                                  void** out) {
  return QueryInterface(&From(self)->record_.com, iid, out);
}

std::uint32_t HandlerRequest::DeferralAddRef(zelog::IWebRequestDeferral* self) {
  return AddRef(&From(self)->record_.com);
}

std::uint32_t HandlerRequest::DeferralRelease(zelog::IWebRequestDeferral* self) {
  return Release(&From(self)->record_.com);
}

StatusCode HandlerRequest::ShareAnswer(zelog::IWebRequestDeferral* self) {
  HandlerRequest* request = From(self);
  if (request->begun_) return zelog::HOST_E_UNAVAILABLE;
  request->shareable_ = true;
  return zelog::LOG_S_OK;
}

StatusCode HandlerRequest::DeferUntilChange(zelog::IWebRequestDeferral* self,
                                            zelog::ILogChanges* changes, std::uint32_t seen,
                                            std::uint64_t wait, std::uint64_t recheck) {
  HandlerRequest* request = From(self);
  if (changes == nullptr) return zelog::HOST_E_INVALID_PARAMETER;
  // The tests run in this order, so Defer is not called once the head is sent or a deferral was
  // accepted. offer_ is not null here, as QueryInterface gives out this part only when there is
  // one.
  if (request->begun_ || request->deferred_ ||
      !request->offer_->Defer({changes, seen, FromTicks(wait), FromTicks(recheck)})) {
    return zelog::HOST_E_UNAVAILABLE;
  }
  request->deferred_ = true;
  // The status and headers set before deferring are dropped with the call; shareable_ is left as
  // it was.
  request->head_ = {};
  request->status_set_ = false;
  return zelog::LOG_S_OK;
}

const zelog::IWebRequestVtbl HandlerRequest::kVtbl = MakeWebRequestVtbl({
    .QueryInterface = &HandlerRequest::QueryInterface,
    .AddRef = &HandlerRequest::AddRef,
    .Release = &HandlerRequest::Release,
    .GetQuery = &HandlerRequest::GetQuery,
    .WriteText = &HandlerRequest::WriteText,
    .SetStatus = &HandlerRequest::SetStatus,
    .SetHeader = &HandlerRequest::SetHeader,
});

// The first three entries only forward, but need functions of their own: self is the deferral's
// record here, and From must read it as that type to find the owner.
const zelog::IWebRequestDeferralVtbl HandlerRequest::kDeferralVtbl = {
    .QueryInterface = &HandlerRequest::DeferralQueryInterface,
    .AddRef = &HandlerRequest::DeferralAddRef,
    .Release = &HandlerRequest::DeferralRelease,
    .DeferUntilChange = &HandlerRequest::DeferUntilChange,
    .ShareAnswer = &HandlerRequest::ShareAnswer,
};

}  // namespace zelto
