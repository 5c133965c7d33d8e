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
#include "framework/services/process_host_services.h"
#include "framework/time_formatter/process_time_formatter.h"
#include "tests/support/captured_web_request.h"
#include "tests/support/code_page_cases.h"
#include "tests/support/config_switches.h"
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
  EXPECT_EQ(sink->Vtbl->WriteEntry(sink, type, &sourceText, &statusText,
                                   information ? &informationText : nullptr),
            LOG_S_OK);
}

// A listing or a method's reply: status 200, the three headers, then the body.
void ExpectAnswer(const Answer& answer, const std::string& body) {
  const std::vector<std::pair<std::string, std::string>> headers = {
      {"Cache-control", "no-cache"},
      {"Content-Type", "text/xml"},
      {"Transfer-Encoding", "chunked"}};
  EXPECT_EQ(answer.Status, 200u);
  EXPECT_EQ(answer.Headers, headers);
  EXPECT_EQ(answer.Body, body);
}

// The module loaded through the system's COM, with a log sink and a web handler of its own.
class WebAnswersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseAllSwitchesOn(root);
    ASSERT_EQ(RegisterHostClassObjects(ProcessHostServices(), ProcessTimeFormatter()), S_OK);
    std::string error;
    ASSERT_TRUE(module.Load(ZELOG_MODULE_PATH, &error)) << error;
    sink = module.CreateLogSink(&error);
    ASSERT_NE(sink, nullptr) << error;
    web = module.CreateWebHandler(&error);
    ASSERT_NE(web, nullptr) << error;
  }
  void TearDown() override {
    if (web != nullptr) web->Vtbl->Release(web);
    if (sink != nullptr) sink->Vtbl->Release(sink);
    RevokeHostClassObjects();
  }

  PlatformRootScope root;
  LoadedModule module;
  ILogSink* sink = nullptr;
  IWebHandler* web = nullptr;
};

TEST_F(WebAnswersTest, ListingClearAndEnumThroughTheSystemsCom) {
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
               "<z:status>failed</z:status><z:information>disk &quot;D&quot;, "
               "full</z:information></z:entry>\n"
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
}

// The runtime's text mode reads Ctrl-Z as the end of the file: left in a line, it hid every
// later entry from the listing.
TEST_F(WebAnswersTest, ACtrlZInAStatusHidesNoLaterEntry) {
  for (const std::string& status :
       {std::string("before"), std::string("with\x1A") + "ctrlz", std::string("after")}) {
    Report(sink, 1, "c", status, std::nullopt);
  }
  const Answer listing = Ask(web, std::nullopt);
  for (const char* status : {"before", "with ctrlz", "after"}) {
    EXPECT_NE(listing.Body.find(std::string("<z:status>") + status + "</z:status>"),
              std::string::npos)
        << status << " in " << listing.Body;
  }
  EXPECT_NE(ReadFileBytes(root.LogFile(1)).find("\"with ctrlz\"\r\n"), std::string::npos);
}

// The file keeps texts in the process's ANSI code page, byte for byte; the listing, which
// declares UTF-8, gives them in UTF-8. Bytes that form no character become U+FFFD, and a text
// longer than its field (a status holds 35 bytes) is cut between characters. These run under
// code page 1252 and once more under 932.
TEST_F(WebAnswersTest, CodePageTextsRoundTripThroughFileAndListing) {
  struct Case {
    const char* Name;
    std::string Status, OnDisk, Listed;
  };
  const std::string fffd = "\xEF\xBF\xBD";
  const std::vector<Case> cases = CasesForThisCodePage<Case>({
      {1252,
       {{"accented letters and 0xFF", "caf\xE9 Ra\xFFmond", "caf\xE9 Ra\xFFmond",
         "caf\xC3\xA9 Ra\xC3\xBFmond"},
        {"the euro sign and markup", "<\x80 & \x9C>", "<\x80 & \x9C>",
         "&lt;\xE2\x82\xAC &amp; \xC5\x93&gt;"},
        {"cut at the exact byte", std::string(33, 'b') + "\xB0\xB0\xB0",
         std::string(33, 'b') + "\xB0\xB0", std::string(33, 'b') + "\xC2\xB0\xC2\xB0"}}},
      {932,
       {{"double-byte characters", "\x93\xFA\x96\x7B \x82\xA0", "\x93\xFA\x96\x7B \x82\xA0",
         "\xE6\x97\xA5\xE6\x9C\xAC \xE3\x81\x82"},
        {"a half-width katakana byte", "\xB1<", "\xB1<", "\xEF\xBD\xB1&lt;"},
        {"a lead byte without its trail byte", "\x81<x\x81", "\x81<x\x81", fffd + "&lt;x" + fffd},
        {"cut between characters", std::string(34, 'b') + "\x93\xFA", std::string(34, 'b'),
         std::string(34, 'b')}}},
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_EQ(Ask(web, "x=Clear").Status, 200u);
    Report(sink, 2, "c", c.Status, std::nullopt);
    const Answer listing = Ask(web, std::nullopt);
    EXPECT_NE(listing.Body.find("<z:status>" + c.Listed + "</z:status>"), std::string::npos)
        << listing.Body;
    EXPECT_NE(ReadFileBytes(root.LogFile(1)).find("\"warning\",\"" + c.OnDisk + "\"\r\n"),
              std::string::npos)
        << ReadFileBytes(root.LogFile(1));
  }
}

}  // namespace
}  // namespace zelto::testing
