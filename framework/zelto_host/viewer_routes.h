// The administrator's log viewer page on zelto-host's own web server.
#pragma once

#include "framework/web_bridge/web_server.h"

namespace zelto {

// Serves the page at "/" and "/index.html" and its style and script, through the same origin
// and credential checks as every other path.
void AddViewerRoutes(WebServer& server);

}  // namespace zelto
