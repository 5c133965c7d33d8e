/*
 * Sends a method's outcome inside an envelope, directly through the request and without a buffer.
 * The caller must call the start before the end and pass tags that match, since nothing here
 * checks that they pair.
 */
#include "web/method_reply.h"

#include <stdio.h>

#include "web/response_headers.h"
#include "web/xml_text.h"

namespace zelog {

namespace {

constexpr std::size_t kStatusTextBytes = 32;

}  // namespace

void WriteMethodReplyStart(IWebRequest* request, const char* replyOpen) {
  IWebRequest_SetStatus(request, kHttpOk);
  WriteMarkup(request, kXmlDeclaration);
  WriteMarkup(request, "<Envelope xmlns=\"http://schemas.xmlsoap.org/soap/envelope/\">\n");
  WriteMarkup(request, replyOpen);
}

void WriteMethodReplyEnd(IWebRequest* request, StatusCode status, const char* replyClose) {
  char text[kStatusTextBytes];
  // Eight digits and the terminator are the longest text for a 32-bit status.
  snprintf(text, sizeof(text), "%x", static_cast<unsigned>(status));
  WriteMarkup(request, "<z:status>");
  WriteMarkup(request, text);
  WriteMarkup(request, "</z:status>");
  WriteMarkup(request, replyClose);
  WriteMarkup(request, "</Envelope>\n");
}

}  // namespace zelog
