// The two forms of a page, XML (page_xml.h) and JSON (page_json.h), as tables of the same three
// writers.
#pragma once

#include <cstdint>

#include "host/status.h"
#include "logstore/line_reader.h"
#include "web/buffered_response.h"
#include "web/page_query.h"

namespace zelog {

// What a page ends with: its outcome, and where to go on from it in either direction.
struct PageSummary {
  StatusCode Status;
  std::uint32_t Order;
  std::uint32_t Count;       // entries in the page
  std::uint32_t HasCursors;  // 0 when the page failed before it read anything
  PageCursor Older;          // before= this gives the entries older than the page
  PageCursor Newer;          // from= this gives the entries newer than the page
  std::uint32_t AtStart;     // nothing older is in the file
  std::uint32_t AtEnd;       // nothing newer was in the file
  const char* BadParameter;  // with LOG_E_INVALID_PARAMETER, the parameter at fault, else null
};

struct PageFormat {
  const char* ContentType;
  void (*Start)(BufferedResponse* response);
  void (*Entry)(BufferedResponse* response, const LogEntry* entry, const PageCursor& cursor,
                std::uint32_t index);
  void (*End)(BufferedResponse* response, const PageSummary* summary);
};

// A word for a page's status that a reader can act on: "ok", "bad-parameter",
// "cursor-not-line-start", "file-cleared", "cursor-past-end", "line-too-long",
// "file-not-found" or "failure".
const char* PageStatusReason(StatusCode status);

}  // namespace zelog
