// POST /entries: the body's lines through the intake, answered as HTTP.
#pragma once

#include <string_view>

#include "framework/web_bridge/web_server.h"
#include "framework/zelto_host/entry_intake.h"

namespace zelto {

// 200 with one answer per line; 400 when a line is malformed (nothing written); 503 with
// Retry-After when there was no room among the unwritten entries in time (nothing written);
// 500 when the log file did not confirm what was taken.
RouteAnswer AnswerEntriesPost(EntryIntake* intake, std::string_view body);

}  // namespace zelto
