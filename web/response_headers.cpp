#include "web/response_headers.h"

#include "host/module_references.h"

namespace zelog {

namespace {

struct ResponseHeader {
  const char* Name;
  const char* Value;
};

constexpr ResponseHeader kResponseHeaders[] = {
    {"Cache-control", "no-cache"},
    {"Content-Type", nullptr},  // the answer's own
    {"Transfer-Encoding", "chunked"},
};

}  // namespace

void SetResponseHeaders(IWebRequest* request) { SetResponseHeadersFor(request, "text/xml"); }

void SetResponseHeadersFor(IWebRequest* request, const char* contentType) {
  IHostServices* host = HostServices;
  for (const ResponseHeader& header : kResponseHeaders) {
    const char* text = header.Value != nullptr ? header.Value : contentType;
    const std::uintptr_t value = IHostServices_PrepareHeaderValue(host, text, text);
    IWebRequest_SetHeader(request, header.Name, value);
  }
}

}  // namespace zelog
