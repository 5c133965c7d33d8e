#include "host/module_references.h"
#include "web/request_entry.h"

namespace zelog {

namespace {

struct ResponseHeader {
  const char* Name;
  const char* Value;
};

constexpr ResponseHeader kResponseHeaders[] = {
    {"Cache-control", "no-cache"},
    {"Content-Type", "text/xml"},
    {"Transfer-Encoding", "chunked"},
};

}  // namespace

void SetResponseHeaders(IWebRequest* request) {
  IHostServices* host = HostServices;
  for (const ResponseHeader& header : kResponseHeaders) {
    const std::uintptr_t value = host->Vtbl->PrepareHeaderValue(host, header.Value, header.Value);
    request->Vtbl->SetHeader(request, header.Name, value);
  }
}

}  // namespace zelog
