// The current log file as an XML document, streamed entry by entry.
#pragma once

#include <cstdint>

#include "host/status.h"
#include "host/web_request.h"
#include "logstore/line_reader.h"

namespace zelog {

// 0 after a listing, LOG_E_NO_MORE_ENTRIES after the status answer, LOG_E_REQUEST_REJECTED
// when no LogEntry could be allocated.
StatusCode ListLog(IWebRequest* request);
// The same for log file fileNumber (1 to 10) or, with kCurrentLogFile, the current one. A
// missing file gets the status answer with LOG_E_NOT_FOUND.
StatusCode ListLogFile(IWebRequest* request, std::uint32_t fileNumber);

// Writes one element of text: WriteXmlElement (xml_text.h), or a writer of the same result.
using XmlElementWriter = void (*)(IWebRequest* request, const char* open, const char* text,
                                  const char* close);

// The elements of one entry, in the listing's order, without the entry element around them,
// each written by writeElement: the paged read writes the same ones behind the entry's cursor.
void WriteEntryFields(IWebRequest* request, const LogEntry* entry, XmlElementWriter writeElement);

}  // namespace zelog
