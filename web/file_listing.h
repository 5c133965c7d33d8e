// Enum's answers for a "path" parameter: the list of the ten log files for "*", the entries of
// one log file for its name, and a status for anything else.
#pragma once

#include <cstdint>

#include "host/web_request.h"

namespace zelog {

// Answers path with status 200 and the three headers, or with 500 when no memory is left for
// a listing. A path never becomes part of a file name: only "*" and zeerror1.log to
// zeerror10.log, without regard to case, are accepted, and any other answers the Enum reply
// with the status LOG_E_INVALID_PARAMETER without touching a file.
void AnswerLogPath(IWebRequest* request, const char16_t* path);

// The number of the log file that name names (zeerror1.log to zeerror10.log, compared without
// regard to case), or 0 when it names none.
std::uint32_t LogFileNumberFromName(const char16_t* name);

}  // namespace zelog
