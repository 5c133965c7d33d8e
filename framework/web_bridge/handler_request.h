// The IWebRequest handed to a web handler for one HandleRequest call, with the
// IWebRequestDeferral it offers when the bridge can park the request. What each slot promises
// the module is written in host/web_request.h and host/web_request_deferral.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "framework/web_bridge/answer_sink.h"
#include "host/web_request.h"
#include "host/web_request_deferral.h"

namespace zelto {

// Status and headers are collected until the first body piece (or the end), then handed to the
// sink as the answer's head; the bridge frames and dates every answer itself, so a handler's
// own framing headers are dropped. Lives for one HandleRequest call: the handler may not keep
// it.
class HandlerRequest {
 public:
  // query: the raw text after '?', or nullopt when the request has none. offer: null when the
  // request cannot be deferred.
  HandlerRequest(std::optional<std::string_view> query, AnswerSink* sink, DeferralOffer* offer);
  HandlerRequest(const HandlerRequest&) = delete;
  HandlerRequest& operator=(const HandlerRequest&) = delete;

  zelog::IWebRequest* Request() { return &record_.com; }

  // After HandleRequest returned: ends the answer (its head first if still due, 500 when the
  // handler set no status), unless the handler deferred the request, which then gets none.
  void Finish();
  bool Deferred() const { return deferred_; }

  // The longest query that a CountedWideString can describe with its NUL, in UTF-16 units.
  static constexpr std::size_t kMaximumQueryUnits = 32766;

 private:
  struct Record {
    zelog::IWebRequest com;
    HandlerRequest* owner;
  };
  struct DeferralRecord {
    zelog::IWebRequestDeferral com;
    HandlerRequest* owner;
  };
  static HandlerRequest* From(zelog::IWebRequest* self);
  static HandlerRequest* From(zelog::IWebRequestDeferral* self);

  static zelog::StatusCode ZELOG_CALL QueryInterface(zelog::IWebRequest* self, const GUID* iid,
                                                     void** out);
  static std::uint32_t ZELOG_CALL AddRef(zelog::IWebRequest* self);
  static std::uint32_t ZELOG_CALL Release(zelog::IWebRequest* self);
  static zelog::StatusCode ZELOG_CALL GetQuery(zelog::IWebRequest* self, std::uintptr_t* word,
                                               zelog::CountedWideString** query);
  static zelog::StatusCode ZELOG_CALL WriteText(zelog::IWebRequest* self, const char* text);
  static zelog::StatusCode ZELOG_CALL SetStatus(zelog::IWebRequest* self, std::uint32_t status);
  static zelog::StatusCode ZELOG_CALL SetHeader(zelog::IWebRequest* self, const char* name,
                                                std::uintptr_t value);
  static const zelog::IWebRequestVtbl kVtbl;

  static zelog::StatusCode ZELOG_CALL DeferralQueryInterface(zelog::IWebRequestDeferral* self,
                                                             const GUID* iid, void** out);
  static std::uint32_t ZELOG_CALL DeferralAddRef(zelog::IWebRequestDeferral* self);
  static std::uint32_t ZELOG_CALL DeferralRelease(zelog::IWebRequestDeferral* self);
  static zelog::StatusCode ZELOG_CALL DeferUntilChange(zelog::IWebRequestDeferral* self,
                                                       zelog::ILogChanges* changes,
                                                       std::uint32_t seen, std::uint64_t wait,
                                                       std::uint64_t recheck);
  static zelog::StatusCode ZELOG_CALL ShareAnswer(zelog::IWebRequestDeferral* self);
  static const zelog::IWebRequestDeferralVtbl kDeferralVtbl;

  void BeginIfDue();

  Record record_;
  DeferralRecord deferral_;
  std::atomic<std::uint32_t> references_{1};
  AnswerSink* sink_;
  DeferralOffer* offer_;
  bool has_query_ = false;
  std::u16string query_text_;
  zelog::CountedWideString query_{};
  AnswerHead head_;
  bool status_set_ = false;
  bool shareable_ = false;
  bool begun_ = false;
  bool broken_ = false;
  bool deferred_ = false;
};

}  // namespace zelto
