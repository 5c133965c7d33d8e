#include "tests/support/captured_web_request.h"

#include "framework/services/query_interface.h"
#include "host/identifiers.h"

namespace zelto::testing {
namespace {

// Decodes one UTF-8 sequence at text[i]; false when the bytes there are not one.
bool DecodeUtf8(const std::string& text, std::size_t& i, char32_t* code) {
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  const unsigned char lead = byte(i);
  std::size_t extra = 0;
  char32_t value = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2;
    value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3;
    value = lead & 0x07;
  } else {
    return false;
  }
  if (i + extra >= text.size()) return false;
  for (std::size_t k = 1; k <= extra; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return false;
    value = (value << 6) | (byte(i + k) & 0x3F);
  }
  const char32_t smallest[] = {0, 0x80, 0x800, 0x10000};
  if (value < smallest[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
    return false;
  *code = value;
  i += extra;
  return true;
}

std::u16string ToQueryUnits(const std::string& text) {
  std::u16string units;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t code = 0;
    if (static_cast<unsigned char>(text[i]) < 0x80 || !DecodeUtf8(text, i, &code)) {
      units.push_back(static_cast<unsigned char>(text[i]));
    } else if (code >= 0x10000) {
      units.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(code));
    }
  }
  return units;
}

}  // namespace

const zelog::IWebRequestVtbl CapturedWebRequest::kVtbl = {
    .QueryInterface = CapturedWebRequest::QueryInterface,
    .AddRef = CapturedWebRequest::AddRef,
    .Release = CapturedWebRequest::Release,
    .Reserved3 = {},
    .GetQuery = CapturedWebRequest::GetQuery,
    .Reserved11 = {},
    .WriteText = CapturedWebRequest::WriteText,
    .SetStatus = CapturedWebRequest::SetStatus,
    .Reserved19 = {},
    .SetHeader = CapturedWebRequest::SetHeader,
};

const zelog::IWebRequestDeferralVtbl CapturedWebRequest::kDeferralVtbl = {
    .QueryInterface = CapturedWebRequest::DeferralQueryInterface,
    .AddRef = CapturedWebRequest::DeferralAddRef,
    .Release = CapturedWebRequest::DeferralRelease,
    .DeferUntilChange = CapturedWebRequest::DeferUntilChange,
    .ShareAnswer = CapturedWebRequest::ShareAnswer,
};

CapturedWebRequest::CapturedWebRequest(std::optional<std::string> query)
    : record_{{&kVtbl}, this}, deferral_{{&kDeferralVtbl}, this} {
  if (!query) return;
  query_ = ToQueryUnits(*query);
  queryText_.Buffer = query_->data();
  queryText_.Length = static_cast<std::uint16_t>(query_->size() * sizeof(char16_t));
  queryText_.MaximumLength = static_cast<std::uint16_t>(queryText_.Length + sizeof(char16_t));
}

CapturedWebRequest::~CapturedWebRequest() = default;

zelog::IWebRequest* CapturedWebRequest::Request() { return &record_.base; }
unsigned CapturedWebRequest::Status() const { return status_; }
const std::vector<std::pair<std::string, std::string>>& CapturedWebRequest::Headers() const {
  return headers_;
}
const std::string& CapturedWebRequest::Body() const { return body_; }
unsigned CapturedWebRequest::WriteCount() const { return writes_; }
bool CapturedWebRequest::HeaderAfterBody() const { return headerAfterBody_; }
void CapturedWebRequest::OfferDeferral(zelog::StatusCode answer) { deferral_answer_ = answer; }
const std::vector<CapturedWebRequest::Deferral>& CapturedWebRequest::Deferrals() const {
  return deferrals_;
}

CapturedWebRequest& CapturedWebRequest::From(zelog::IWebRequest* self) {
  return *reinterpret_cast<Record*>(self)->owner;
}

zelog::StatusCode ZELOG_CALL CapturedWebRequest::QueryInterface(zelog::IWebRequest* self,
                                                                const GUID* iid, void** out) {
  CapturedWebRequest& request = From(self);
  if (out != nullptr && iid != nullptr && request.deferral_answer_ &&
      zelog::IsEqualId(iid, &zelog::IID_IWebRequestDeferral)) {
    ++request.references_;
    *out = &request.deferral_.base;
    return zelog::LOG_S_OK;
  }
  return AnswerQueryInterface(self, iid, out, zelog::IID_IWebRequest);
}

CapturedWebRequest& CapturedWebRequest::From(zelog::IWebRequestDeferral* self) {
  return *reinterpret_cast<DeferralRecord*>(self)->owner;
}

zelog::StatusCode ZELOG_CALL CapturedWebRequest::DeferralQueryInterface(
    zelog::IWebRequestDeferral* self, const GUID* iid, void** out) {
  return QueryInterface(From(self).Request(), iid, out);
}

std::uint32_t ZELOG_CALL CapturedWebRequest::DeferralAddRef(zelog::IWebRequestDeferral* self) {
  return ++From(self).references_;
}

std::uint32_t ZELOG_CALL CapturedWebRequest::DeferralRelease(zelog::IWebRequestDeferral* self) {
  return --From(self).references_;
}

zelog::StatusCode ZELOG_CALL CapturedWebRequest::ShareAnswer(zelog::IWebRequestDeferral* self) {
  From(self).answer_shared_ = true;
  return zelog::LOG_S_OK;
}

zelog::StatusCode ZELOG_CALL CapturedWebRequest::DeferUntilChange(zelog::IWebRequestDeferral* self,
                                                                  zelog::ILogChanges* changes,
                                                                  std::uint32_t seen,
                                                                  std::uint64_t wait_ticks,
                                                                  std::uint64_t recheck_ticks) {
  CapturedWebRequest& request = From(self);
  request.deferrals_.push_back({changes, seen, wait_ticks, recheck_ticks});
  return *request.deferral_answer_;
}

// The request lives as long as the test's object; the count is only kept.
std::uint32_t ZELOG_CALL CapturedWebRequest::AddRef(zelog::IWebRequest* self) {
  return ++From(self).references_;
}
std::uint32_t ZELOG_CALL CapturedWebRequest::Release(zelog::IWebRequest* self) {
  return --From(self).references_;
}

zelog::StatusCode ZELOG_CALL CapturedWebRequest::GetQuery(zelog::IWebRequest* self,
                                                          std::uintptr_t* word,
                                                          zelog::CountedWideString** query) {
  if (word == nullptr || query == nullptr) return zelog::HOST_E_INVALID_PARAMETER;
  CapturedWebRequest& request = From(self);
  *word = 0;
  *query = nullptr;
  if (!request.query_) return zelog::HOST_E_NOT_FOUND;
  *query = &request.queryText_;
  return zelog::LOG_S_OK;
}

zelog::StatusCode ZELOG_CALL CapturedWebRequest::WriteText(zelog::IWebRequest* self,
                                                           const char* text) {
  if (text == nullptr) return zelog::HOST_E_INVALID_PARAMETER;
  CapturedWebRequest& request = From(self);
  request.body_ += text;
  ++request.writes_;
  return zelog::LOG_S_OK;
}

zelog::StatusCode ZELOG_CALL CapturedWebRequest::SetStatus(zelog::IWebRequest* self,
                                                           std::uint32_t status) {
  CapturedWebRequest& request = From(self);
  if (request.writes_ != 0) request.headerAfterBody_ = true;
  request.status_ = status;
  return zelog::LOG_S_OK;
}

zelog::StatusCode ZELOG_CALL CapturedWebRequest::SetHeader(zelog::IWebRequest* self,
                                                           const char* name, std::uintptr_t value) {
  if (name == nullptr || value == 0) return zelog::HOST_E_INVALID_PARAMETER;
  CapturedWebRequest& request = From(self);
  if (request.writes_ != 0) request.headerAfterBody_ = true;
  request.headers_.emplace_back(name, reinterpret_cast<const char*>(value));
  return zelog::LOG_S_OK;
}

}  // namespace zelto::testing
