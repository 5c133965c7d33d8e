// A host process the COM way: its class objects registered, the module loaded and registered
// from the build tree, entries reported through ILogSink and found in the log file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "framework/activation/class_objects.h"
#include "framework/activation/module_loader.h"
#include "framework/services/process_host_services.h"
#include "framework/time_formatter/process_time_formatter.h"
#include "tests/module/shipped_module.h"
#include "tests/support/captured_web_request.h"
#include "tests/support/config_switches.h"
#include "tests/support/counted_view.h"
#include "tests/support/platform_root.h"

namespace zelto::testing {
namespace {

using namespace zelog;
using zelog::IUnknown;  // not the platform's

std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::istringstream in(bytes);
  // getline drops the line break and yields no extra empty line after a final one, so "a\nb\n"
  // gives two lines and the size can be compared with the number of entries.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The listing reads the file on the worker after everything queued before it, so once it has
// answered every entry reported so far is in the file.
void ListThroughWebHandler(LoadedModule& module, std::string* body) {
  std::string error;
  IWebHandler* web = module.CreateWebHandler(&error);
  // A failed assertion leaves only this function. Callers have to look for the failure themselves,
  // through ASSERT_NO_FATAL_FAILURE or HasFailure.
  ASSERT_NE(web, nullptr) << error;
  CapturedWebRequest request;
  EXPECT_EQ(web->Vtbl->HandleRequest(web, request.Request(), 1, 0, 0), LOG_S_OK);
  EXPECT_EQ(request.Status(), 200u);
  *body = request.Body();
  web->Vtbl->Release(web);
}

TEST(EndToEndTest, EntriesReportedThroughTheSinkLandInTheLogFile) {
  PlatformRootScope root;
  // The switches have to be in place before the module starts up, because that is when it reads
  // them.
  UseSwitches(root, {1, 0, 1, 0});  // success and warning on
  ASSERT_EQ(RegisterHostClassObjects(ProcessTestHost().Services(), ProcessTimeFormatter()), S_OK);
  LoadedModule module;
  std::string error;
  ASSERT_TRUE(module.Load(ZELOG_MODULE_PATH, &error)) << error;
  ILogSink* sink = module.CreateLogSink(&error);
  ASSERT_NE(sink, nullptr) << error;

  const std::string source = "end-to-end";
  const std::string information = "details, with a comma";
  for (EntryType type = 0; type < 4; ++type) {
    const std::string status = "status-" + std::to_string(type);
    const CountedString sourceText = CountedView(source), statusText = CountedView(status),
                        informationText = CountedView(information);
    // A type that is switched off is answered with LOG_S_OK as well, so the return value can't
    // show the filter; the file and the listing have to.
    EXPECT_EQ(sink->Vtbl->WriteEntry(sink, type, &sourceText, &statusText, &informationText),
              LOG_S_OK);
  }
  std::string listing;
  // Must come before the file is read: WriteEntry only queues, and the entries may not have
  // reached the file yet.
  ASSERT_NO_FATAL_FAILURE(ListThroughWebHandler(module, &listing));

  const std::vector<std::string> lines = Lines(ReadFileBytes(root.LogFile(1)));
  // Four entries were reported; types 0 and 2 are switched on, so two lines remain, in the order
  // of reporting.
  ASSERT_EQ(lines.size(), 2u);
  const struct {
    const char* Type;
    const char* Status;
  } expected[] = {{"success", "status-0"}, {"warning", "status-2"}};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    for (const std::string& part :
         {std::string(expected[i].Type), std::string(expected[i].Status), source, information}) {
      EXPECT_NE(lines[i].find(part), std::string::npos) << part;
    }
  }
  EXPECT_NE(listing.find("status-2"), std::string::npos);
  EXPECT_EQ(listing.find("status-1"), std::string::npos);
  sink->Vtbl->Release(sink);
}

// A whole host process: reports one entry and ends. Exits 0 when every step worked.
[[noreturn]] void RunHostProcess(const std::string& status) {
  // The process's own host services take the place of the test host here, so the run depends on no
  // test double.
  bool ok = SUCCEEDED(RegisterHostClassObjects(ProcessHostServices(), ProcessTimeFormatter()));
  LoadedModule module;
  std::string error;
  // The && chain skips the remaining steps after a failure, so the module is not loaded without
  // registered class objects and no sink is asked of an unloaded module.
  ok = ok && module.Load(ZELOG_MODULE_PATH, &error);
  ILogSink* sink = ok ? module.CreateLogSink(&error) : nullptr;
  if (sink != nullptr) {
    const std::string source = "process";
    const CountedString sourceText = CountedView(source), statusText = CountedView(status);
    // Covers the call without information, which is passed as null.
    ok = sink->Vtbl->WriteEntry(sink, 3, &sourceText, &statusText, nullptr) == LOG_S_OK;
    std::string listing;
    ListThroughWebHandler(module, &listing);
    // Failed expectations in ListThroughWebHandler are recorded in this process, where the parent
    // can't see them, so they are folded into the exit code.
    ok = ok && !::testing::Test::HasFailure();
  }
  // Ends at once, without destructors or exit handlers. The listing above has already made sure
  // that the entry is in the file.
  std::_Exit(ok && sink != nullptr ? 0 : 1);
}

TEST(EndToEndTest, EachProcessPicksTheNextFreeLogFile) {
  // On POSIX this style forks the child from the running test, so both children work under the
  // root and switches prepared here.
  GTEST_FLAG_SET(death_test_style, "fast");
  PlatformRootScope root;
  UseAllSwitchesOn(root);
  // Each statement runs in a child process of its own, one after the other. The second finds
  // zeerror1.log taken and moves on to number 2.
  EXPECT_EXIT(RunHostProcess("first-process"), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(RunHostProcess("second-process"), ::testing::ExitedWithCode(0), "");

  const std::string first = ReadFileBytes(root.LogFile(1));
  const std::string second = ReadFileBytes(root.LogFile(2));
  EXPECT_NE(first.find("first-process"), std::string::npos) << first;
  EXPECT_EQ(first.find("second-process"), std::string::npos) << first;
  EXPECT_NE(second.find("second-process"), std::string::npos) << second;
}

}  // namespace
}  // namespace zelto::testing
