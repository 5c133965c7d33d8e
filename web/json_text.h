// Text inside the JSON answers: one JSON string, quotes included, in UTF-8. The bytes that the
// XML answers replace (invalid UTF-8, U+FFFE and U+FFFF) become U+FFFD here too; quotes,
// backslashes and control characters are escaped as JSON asks.
#pragma once

#include "web/buffered_response.h"

namespace zelog {

void WriteJsonString(BufferedResponse* response, const char* text);

}  // namespace zelog
