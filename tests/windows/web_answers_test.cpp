// A host process on the system's COM: its class objects registered in the multi-threaded
// apartment, the module found through the registry, entries reported through ILogSink, and the
// web answers read through an in-memory request. The file is written by the system's C runtime
// in text mode, so its lines end in CR LF, and the answers are the bytes the Linux build gives.
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "framework/activation/class_objects.h"
#include "framework/activation/module_loader.h"
#include "framework/services/host_services.h"
#include "framework/time_formatter/time_formatter.h"
#include "tests/support/captured_web_request.h"
#include "tests/support/counted_view.h"
#include "tests/support/platform_root.h"

namespace zelto::testing {
namespace {

using namespace zelog;

// The creation times are the clock's; everything else is fixed.
std::string WithoutTimes(const std::string& text) {
  static const std::regex kTime(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
  return std::regex_replace(text, kTime, "<time>");
}

struct Answer {
  unsigned Status;
  std::vector<std::pair<std::string, std::string>> Headers;
  std::string Body;
};

Answer Ask(IWebHandler* web, std::optional<std::string> query) {
  CapturedWebRequest request(std::move(query));
  EXPECT_EQ(web->Vtbl->HandleRequest(web, request.Request(), 1, 0, 0), LOG_S_OK);
  return {request.Status(), request.Headers(), WithoutTimes(request.Body())};
}

void Report(ILogSink* sink, EntryType type, const std::string& source, const std::string& status,
            std::optional<std::string> information) {
  const CountedString sourceText = CountedView(source), statusText = CountedView(status);
  const CountedString informationText = information ? CountedView(*information) : CountedString{};
  EXPECT_EQ(sink->Vtbl->WriteEntry(sink, type, &sourceText, &statusText, information ? &informationText : nullptr),
            LOG_S_OK);
}

// A listing or a method's reply: status 200, the three headers, then the body.
void ExpectAnswer(const Answer& answer, const std::string& body) {
  const std::vector<std::pair<std::string, std::string>> headers = {
      {"Cache-control", "no-cache"}, {"Content-Type", "text/xml"}, {"Transfer-Encoding", "chunked"}};
  EXPECT_EQ(answer.Status, 200u);
  EXPECT_EQ(answer.Headers, headers);
  EXPECT_EQ(answer.Body, body);
}

TEST(WebAnswersTest, ListingClearAndEnumThroughTheSystemsCom) {
  PlatformRootScope root;
  UseAllSwitchesOn(root);
  ASSERT_EQ(RegisterHostClassObjects(ProcessHostServices(), ProcessTimeFormatter()), S_OK);
  LoadedModule module;
  std::string error;
  ASSERT_TRUE(module.Load(ZELOG_MODULE_PATH, &error)) << error;
  ILogSink* sink = module.CreateLogSink(&error);
  ASSERT_NE(sink, nullptr) << error;
  IWebHandler* web = module.CreateWebHandler(&error);
  ASSERT_NE(web, nullptr) << error;

  Report(sink, 0, "component-a", "started", std::nullopt);
  Report(sink, 3, "component-b", "failed", "disk \"D\", full");

  ExpectAnswer(Ask(web, std::nullopt),
            "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
            "<zelto-log-objects xmlns:z=\"zelto-log\">\n"
            "<z:entry>\n"
            "<z:source-component>component-a</z:source-component>"
            "<z:creation-time><time></z:creation-time><z:type>success</z:type>"
            "<z:status>started</z:status></z:entry>\n"
            "<z:entry>\n"
            "<z:source-component>component-b</z:source-component>"
            "<z:creation-time><time></z:creation-time><z:type>error</z:type>"
            "<z:status>failed</z:status><z:information>disk &quot;D&quot;, full</z:information></z:entry>\n"
            "</zelto-log-objects>\n");
  // The listing has read the file on the worker after both entries were written.
  EXPECT_EQ(WithoutTimes(ReadFileBytes(root.LogFile(1))),
            "\"<time>\",\"component-a\",\"success\",\"started\"\r\n"
            "\"<time>\",\"component-b\",\"error\",\"failed\",\"disk \"\"D\"\", full\"\r\n");

  ExpectAnswer(Ask(web, "x=Clear"),
            "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
            "<Envelope xmlns=\"http://schemas.xmlsoap.org/soap/envelope/\">\n"
            "<clear-log-reply xmlns:z=\"zelto-log\">\n"
            "<z:status>0</z:status></clear-log-reply>\n</Envelope>\n");
  EXPECT_EQ(ReadFileBytes(root.LogFile(1)), "");

  const Answer enumerated = Ask(web, "x=Enum");
  EXPECT_EQ(enumerated.Status, 200u);
  EXPECT_EQ(enumerated.Body, "");

  web->Vtbl->Release(web);
  sink->Vtbl->Release(sink);
  RevokeHostClassObjects();
}

}  // namespace
}  // namespace zelto::testing
