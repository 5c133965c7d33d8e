// Text inside the JSON answers: one JSON string, quotes included, converted from the system
// code page to UTF-8 as the XML answers are. Bytes that form no character, U+FFFE and U+FFFF
// become U+FFFD, as they do in XML; quotes, backslashes and control characters are escaped as
// JSON asks.
#pragma once

#include "web/buffered_response.h"

namespace zelog {

void WriteJsonString(BufferedResponse* response, const char* text);

}  // namespace zelog
