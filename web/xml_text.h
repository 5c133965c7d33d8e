// Text inside the XML answers: markup characters escaped, and every byte that cannot stand in
// a UTF-8 XML 1.0 document (invalid UTF-8, control characters but tab, LF and CR) as U+FFFD.
#pragma once

#include "host/web_request.h"

namespace zelog {

// Writes text as character data through WriteText, in as few pieces as it can.
void WriteXmlText(IWebRequest* request, const char* text);

}  // namespace zelog
