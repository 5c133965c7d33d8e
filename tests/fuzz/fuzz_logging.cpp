/*
 * Starts logging once per process, sends requests straight to HandleRequest and aborts on the
 * first answer that breaks a rule. CheckedListing builds on CheckedRequest, and failed checks end
 * in BrokenPromise, which does not return. StartFuzzLogging has to run before the others, which
 * rely on the state it sets up.
 */
#include "tests/fuzz/fuzz_logging.h"

#include <cstdio>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "host/status.h"
#include "logstore/file_requests.h"
#include "logstore/pending_entry.h"
#include "tests/support/config_switches.h"
#include "tests/support/platform_root.h"
#include "tests/support/test_host.h"
#include "tests/support/xml_document.h"
#include "web/request_entry.h"

namespace zelto::testing {

namespace {

// Members are built in this order, and References takes Host, so Host must stay above it.
struct Logging {
  PlatformRootScope Root;
  TestHost Host;
  ModuleReferencesScope References{Host};
};

Logging* TheLogging = nullptr;

}  // namespace

void BrokenPromise(const std::string& what, const std::string& detail) {
  std::fprintf(stderr, "%s\n%s\n", what.c_str(), detail.c_str());
  std::abort();
}

void StartFuzzLogging() {
  if (TheLogging != nullptr) return;
  TheLogging = new Logging;  // the worker uses it until the process ends
  UseAllSwitchesOn(TheLogging->Root);
  // The switches are written before they are loaded, and logging starts only if the load
  // succeeded.
  if (zelog::LoadTypeSwitches() != zelog::LOG_S_OK || zelog::StartLogging() != zelog::LOG_S_OK) {
    BrokenPromise("logging did not start", TheLogging->Root.Root().string());
  }
}

const std::filesystem::path& CurrentLogFile() {
  // Set at the first call and kept, so TheLogging must exist by then.
  static const std::filesystem::path file = TheLogging->Root.LogFile(1);
  return file;
}

std::size_t CheckedRequest(CapturedWebRequest& request) {
  zelog::HandleRequest(nullptr, request.Request(), 7, 9, 0);
  if (request.HeaderAfterBody()) BrokenPromise("a header after the body", request.Body());
  if (request.Status() != 200) {
    if (!request.Body().empty()) BrokenPromise("a body under a failure status", request.Body());
    return 0;
  }
  if (request.Body().empty()) return 0;  // Enum answers with no body
  if (request.Body().front() == '{') {   // a page asked for in JSON
    // With false as last argument a bad body gives a discarded value instead of an exception, so
    // it reaches BrokenPromise with its text.
    const nlohmann::json page = nlohmann::json::parse(request.Body(), nullptr, false);
    if (page.is_discarded() || !page.contains("entries") || !page.contains("status")) {
      BrokenPromise("a JSON answer that does not parse as a page", request.Body());
    }
    return page["entries"].size();
  }
  const XmlParse parse = ParseXml(request.Body());
  const XmlElement& root = parse.Root;
  if (!parse.WellFormed) {
    BrokenPromise("an answer that is not well-formed: " + parse.Error, request.Body());
  }
  return root.ChildrenNamed("z:entry").size();
}

std::size_t CheckedListing() {
  CapturedWebRequest request;
  const std::size_t entries = CheckedRequest(request);
  // CheckedRequest gives 0 both for a failure status and for an empty log, so the status is
  // checked apart.
  if (request.Status() != 200)
    BrokenPromise("a listing that failed", std::to_string(request.Status()));
  return entries;
}

void CheckedClear() {
  if (zelog::ClearLog() != zelog::LOG_S_OK) BrokenPromise("a clear that failed", "");
}

}  // namespace zelto::testing
