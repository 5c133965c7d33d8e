#include "bench/logged_module.h"

#include <chrono>
#include <string>

#include "bench/bench_root.h"
#include "framework/activation/class_objects.h"
#include "framework/activation/module_loader.h"
#include "framework/services/process_host_services.h"
#include "framework/time_formatter/process_time_formatter.h"
#include "framework/zelto_host/log_drain.h"

namespace zelto::bench {

const LoggedModule& StartLoggedModule() {
  static const LoggedModule module = [] {
    BenchRoot();
    if (FAILED(RegisterHostClassObjects(ProcessHostServices(), ProcessTimeFormatter()))) {
      Fail("cannot register the host's class objects");
    }
    auto* loaded = new LoadedModule;  // never unloaded, as COM keeps the module
    std::string error;
    if (!loaded->Load(ZELOG_MODULE_PATH, &error)) Fail(error);
    LoggedModule made{loaded->CreateLogSink(&error), nullptr};
    if (made.Sink == nullptr) Fail(error);
    made.Handler = loaded->CreateWebHandler(&error);
    if (made.Handler == nullptr) Fail(error);
    return made;
  }();
  return module;
}

void WaitUntilWritten(const LoggedModule& module) {
  // The module offers no flush, and the wake rule may leave up to 29 entries waiting for the
  // worker's 3 s idle wait; the file list of an Enum is an urgent request and runs only after
  // every entry queued before it, so its answer means the last line is in the file. Waiting on the
  // file size instead would add up to those 3 s to every run.
  if (!DrainReportedEntries(module.Handler, std::chrono::minutes(1))) {
    Fail("the module did not write its entries within a minute");
  }
}

}  // namespace zelto::bench
