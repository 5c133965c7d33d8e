#include "web/methods.h"

#include "logstore/file_requests.h"
#include "web/file_listing.h"
#include "web/log_page.h"
#include "web/method_reply.h"
#include "web/page_query.h"
#include "web/query_parameters.h"
#include "web/response_headers.h"

namespace zelog {

void ClearMethod(std::uint32_t, std::uint32_t, IWebRequest* request, ListLinks*) {
  SetResponseHeaders(request);
  const StatusCode cleared = ClearLog();
  // A failed clear is no failed request: the reply carries the code.
  WriteMethodReplyStart(request, "<clear-log-reply xmlns:z=\"zelto-log\">\n");
  WriteMethodReplyEnd(request, cleared, "</clear-log-reply>\n");
}

void EnumMethod(std::uint32_t, std::uint32_t, IWebRequest* request, ListLinks* parameters) {
  const QueryParameter* path = FindParameter(parameters, u"path");
  if (FirstFaultyParameter(parameters) != nullptr) {
    // A pair at fault: a page names it, as it names a value it cannot take. Without a path
    // there is no page to answer, and the query is the 500 it always was.
    if (path == nullptr) {
      IWebRequest_SetStatus(request, kHttpServerError);
    } else {
      AnswerLogPage(request, parameters, path->Value);
    }
    return;
  }
  if (path != nullptr) {
    if (IsPageRequest(parameters, path->Value)) {
      AnswerLogPage(request, parameters, path->Value);
    } else {
      AnswerLogPath(request, path->Value);
    }
    return;
  }
  // Without a path, Enum answers as it always has: the three headers and status 200, no body.
  SetResponseHeaders(request);
  IWebRequest_SetStatus(request, kHttpOk);
}

}  // namespace zelog
