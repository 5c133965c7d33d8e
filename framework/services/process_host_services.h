// The host framework's IHostServices: memory from malloc, counted strings, locks that may be
// destroyed while held, auto-reset events, threads with two 32-bit arguments, the FILETIME
// clock and the configuration store (config/config_store.h). What each slot promises the
// module is written at the slot, in host/host_services.h; the headers here say how this host
// keeps those promises.
#pragma once

#include <string>

#include "host/host_services.h"

namespace zelto {

// The process's one host services object. It lives until the process ends; AddRef and Release
// count references but never free it. Safe to call from any thread.
zelog::IHostServices* ProcessHostServices();

// The name last given through SetComponentName; empty before the first call.
std::string ComponentName();

}  // namespace zelto
