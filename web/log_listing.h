// The current log file as an XML document, streamed entry by entry.
#pragma once

#include "host/status.h"
#include "host/web_request.h"

namespace zelog {

// 0 after a listing, LOG_E_NO_MORE_ENTRIES after the status answer, LOG_E_REQUEST_REJECTED
// when no LogEntry could be allocated.
StatusCode ListLog(IWebRequest* request);

}  // namespace zelog
