// The paged read: Enum's path with further parameters. A page is a block of entries from a
// cursor on, or before one, filtered in the module, each entry with its cursor and the page
// with the cursors to go on in both directions; with wait, a read at the end of the file waits
// for the next entry without holding the worker.
#pragma once

#include "common/list.h"
#include "host/web_request.h"

namespace zelog {

// Answers with status 200 and a page in XML or JSON, or 500 when no memory is left for one.
// path is "current" or one of the ten names; anything else answers a page whose status is
// LOG_E_INVALID_PARAMETER without touching a file.
void AnswerLogPage(IWebRequest* request, ListLinks* parameters, const char16_t* path);

}  // namespace zelog
