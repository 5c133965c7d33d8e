// How every answer starts: its HTTP status, then the headers a 200 answer sets.
#pragma once

#include <cstdint>

#include "host/web_request.h"

namespace zelog {

// The HTTP statuses the handler answers with.
constexpr std::uint32_t kHttpOk = 200;
constexpr std::uint32_t kHttpBadRequest = 400;
constexpr std::uint32_t kHttpServerError = 500;

// The three headers every 200 answer sets before anything else.
void SetResponseHeaders(IWebRequest* request);
// The same with another Content-Type, for the answers that are not XML.
void SetResponseHeadersFor(IWebRequest* request, const char* contentType);

}  // namespace zelog
