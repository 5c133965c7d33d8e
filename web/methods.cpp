#include "web/methods.h"

#include <stdio.h>

#include "host/module_references.h"
#include "logstore/file_set.h"
#include "web/request_entry.h"
#include "web/xml_text.h"

namespace zelog {

namespace {

constexpr std::uint32_t kStatusOk = 200;
constexpr std::size_t kStatusTextBytes = 32;

}  // namespace

void ClearMethod(std::uint32_t, std::uint32_t, IWebRequest* request, ListLinks*) {
  SetResponseHeaders(request);
  const StatusCode cleared = ClearLog();
  // A failed clear is no failed request: the reply carries the code.
  request->Vtbl->SetStatus(request, kStatusOk);

  char text[kStatusTextBytes];
  snprintf(text, sizeof(text), "%x", static_cast<unsigned>(cleared));
  WriteMarkup(request, kXmlDeclaration);
  WriteMarkup(request, "<Envelope xmlns=\"http://schemas.xmlsoap.org/soap/envelope/\">\n");
  WriteMarkup(request, "<clear-log-reply xmlns:z=\"zelto-log\">\n");
  WriteMarkup(request, "<z:status>");
  WriteMarkup(request, text);
  WriteMarkup(request, "</z:status>");
  WriteMarkup(request, "</clear-log-reply>\n");
  WriteMarkup(request, "</Envelope>\n");
}

void EnumMethod(std::uint32_t, std::uint32_t, IWebRequest* request, ListLinks* parameters) {
  // A "path" parameter is looked for, but no path changes the answer yet: the three headers and
  // status 200, with no body.
  (void)FindParameter(parameters, u"path");
  SetResponseHeaders(request);
  request->Vtbl->SetStatus(request, kStatusOk);
}

}  // namespace zelog
