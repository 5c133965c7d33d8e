// The replies of the methods: a SOAP 1.1 envelope around one reply element whose status
// element carries a StatusCode in lower-case hexadecimal, without prefix or leading zeros.
#pragma once

#include "host/status.h"
#include "host/web_request.h"

namespace zelog {

// The declaration, the envelope's opening tag and replyOpen, each a piece of its own.
void WriteMethodReplyStart(IWebRequest* request, const char* replyOpen);
// The status element, then replyClose and the envelope's closing tag.
void WriteMethodReplyEnd(IWebRequest* request, StatusCode status, const char* replyClose);

}  // namespace zelog
