// An in-memory IWebRequest that records what the handler does with it, in order.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/web_request.h"
#include "host/web_request_deferral.h"

namespace zelto::testing {

class CapturedWebRequest {
 public:
  // query: the raw query text without '?', or nullopt for a request without one (GetQuery
  // then fails). The text is handed out as NUL-terminated UTF-16, each byte one unit unless it
  // is UTF-8, which is decoded.
  explicit CapturedWebRequest(std::optional<std::string> query = std::nullopt);
  ~CapturedWebRequest();
  CapturedWebRequest(const CapturedWebRequest&) = delete;
  CapturedWebRequest& operator=(const CapturedWebRequest&) = delete;

  zelog::IWebRequest* Request();

  // What came back. Status 0 when SetStatus was never called. Header values are read through
  // the word from PrepareHeaderValue (the value text's address).
  unsigned Status() const;
  const std::vector<std::pair<std::string, std::string>>& Headers() const;
  const std::string& Body() const;
  // Number of WriteText calls, and whether any SetStatus or SetHeader came after body text.
  unsigned WriteCount() const;
  bool HeaderAfterBody() const;

  // Offers IWebRequestDeferral from now on, whose DeferUntilChange records what it was asked
  // and answers answer. Without this call QueryInterface offers no deferral.
  void OfferDeferral(zelog::StatusCode answer);
  struct Deferral {
    zelog::ILogChanges* changes;
    std::uint32_t seen;
    std::uint64_t wait_ticks;
    std::uint64_t recheck_ticks;
  };
  const std::vector<Deferral>& Deferrals() const;
  // Whether the handler said through ShareAnswer that its answer may serve alike requests.
  bool AnswerShared() const { return answer_shared_; }

 private:
  struct Record {
    zelog::IWebRequest base;  // first: the request is the record's address
    CapturedWebRequest* owner;
  };
  struct DeferralRecord {
    zelog::IWebRequestDeferral base;
    CapturedWebRequest* owner;
  };
  static CapturedWebRequest& From(zelog::IWebRequestDeferral* self);
  static zelog::StatusCode ZELOG_CALL DeferralQueryInterface(zelog::IWebRequestDeferral* self,
                                                             const GUID* iid, void** out);
  static std::uint32_t ZELOG_CALL DeferralAddRef(zelog::IWebRequestDeferral* self);
  static std::uint32_t ZELOG_CALL DeferralRelease(zelog::IWebRequestDeferral* self);
  static zelog::StatusCode ZELOG_CALL DeferUntilChange(zelog::IWebRequestDeferral* self,
                                                       zelog::ILogChanges* changes,
                                                       std::uint32_t seen, std::uint64_t wait_ticks,
                                                       std::uint64_t recheck_ticks);
  static zelog::StatusCode ZELOG_CALL ShareAnswer(zelog::IWebRequestDeferral* self);
  static const zelog::IWebRequestDeferralVtbl kDeferralVtbl;
  static CapturedWebRequest& From(zelog::IWebRequest* self);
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

  Record record_;
  DeferralRecord deferral_;
  std::optional<zelog::StatusCode> deferral_answer_;
  std::vector<Deferral> deferrals_;
  bool answer_shared_ = false;
  std::optional<std::u16string> query_;
  zelog::CountedWideString queryText_{};
  unsigned status_ = 0;
  std::vector<std::pair<std::string, std::string>> headers_;
  std::string body_;
  unsigned writes_ = 0;
  unsigned references_ = 1;
  bool headerAfterBody_ = false;
};

}  // namespace zelto::testing
