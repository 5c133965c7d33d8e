// The module's two references to host objects. Both are null when the module is loaded.
#pragma once

#include "host/host_services.h"
#include "host/time_formatter.h"

namespace zelog {

// Obtained by the first host start-up; every host operation of the module goes through it.
extern IHostServices* HostServices;
// Obtained by the first successful object creation; used to format entry times.
extern ITimeFormatter* TimeFormatter;

}  // namespace zelog
