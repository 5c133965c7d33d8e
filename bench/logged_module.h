// The shipped module as zelto-host reaches it: the host's class objects registered, zelog.so
// loaded and registered, and its objects made through CoGetClassObject.
#pragma once

#include "host/log_sink.h"
#include "host/web_handler.h"

namespace zelto::bench {

struct LoggedModule {
  zelog::ILogSink* Sink;
  zelog::IWebHandler* Handler;
};

// Loads the module once per process, under BenchRoot(); exits with a message on failure. The
// module stays loaded until the process ends, as COM keeps it.
const LoggedModule& StartLoggedModule();

// Blocks until every entry written before the call is in the file (see the definition for
// how); exits with a message when that takes longer than a minute. Once per process, on the
// way out: the listing it starts may still be running afterwards.
void WaitUntilWritten(const LoggedModule& module);

}  // namespace zelto::bench
