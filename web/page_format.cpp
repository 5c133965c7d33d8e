/*
 * Turns a page's status into a fixed word through one switch.
 */
#include "web/page_format.h"

namespace zelog {

const char* PageStatusReason(StatusCode status) {
  switch (status) {
    case LOG_S_OK:
      return "ok";
    case LOG_E_INVALID_PARAMETER:
      return "bad-parameter";
    case LOG_E_CURSOR_NOT_LINE_START:
      return "cursor-not-line-start";
    case LOG_E_FILE_CLEARED:
      return "file-cleared";
    case LOG_E_CURSOR_PAST_END:
      return "cursor-past-end";
    case LOG_E_LINE_TOO_LONG:
      return "line-too-long";
    case LOG_E_NOT_FOUND:
      return "file-not-found";
    // A status without a case of its own ends here, so the result is never null and can be written
    // unchecked.
    default:
      return "failure";
  }
}

}  // namespace zelog
