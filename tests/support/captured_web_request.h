// An in-memory IWebRequest that records what the handler does with it, in order.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/web_request.h"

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
};

}  // namespace zelto::testing
