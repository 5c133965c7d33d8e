// The host framework's ITimeFormatter: a 64-bit time (100-ns intervals since 1601-01-01 UTC)
// as ISO 8601 UTC with milliseconds, "2026-12-30T03:21:09.123Z".
// The slot's contract is in host/time_formatter.h.
#pragma once

#include <cstdint>

#include "host/time_formatter.h"

namespace zelto {

// The process's one time formatter; lives until the process ends, like ProcessHostServices.
zelog::ITimeFormatter* ProcessTimeFormatter();

}  // namespace zelto
