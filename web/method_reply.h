// The replies of the methods: a SOAP 1.1 envelope around one reply element whose status
// element carries a StatusCode in lower-case hexadecimal, without prefix or leading zeros.
#pragma once

#include "host/status.h"
#include "host/web_request.h"

namespace zelog {

// Status 200, then the declaration, the envelope's opening tag and replyOpen, each a piece of
// its own: a method's outcome travels in the reply, never in the HTTP status.
void WriteMethodReplyStart(IWebRequest* request, const char* replyOpen);
// The status element, then replyClose and the envelope's closing tag.
void WriteMethodReplyEnd(IWebRequest* request, StatusCode status, const char* replyClose);

}  // namespace zelog
