#include "web/log_listing.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "logstore/file_requests.h"
#include "tests/support/xml_document.h"
#include "tests/web/web_fixture.h"
#include "web/request_entry.h"

namespace zelto::testing {
namespace {

const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n";
const std::string kRootOpen = "<zelto-log-objects xmlns:z=\"zelto-log\">\n";
const std::string kRootClose = "</zelto-log-objects>\n";
const std::string kFffd = "\xEF\xBF\xBD";

std::string StatusAnswer(const std::string& code) {
  return kDeclaration + kRootOpen + "<z:status>" + code + "</z:status>" + kRootClose;
}

// A line of exactly this many characters before its line end; the reader takes up to 4094.
std::string LineOfLength(std::size_t characters) {
  const std::string line = Line({"t", "a", "error", "s", std::string(characters - 22, 'x')});
  EXPECT_EQ(line.size(), characters + 2);
  return line;
}

struct ListedEntry {
  std::string Source, CreationTime, Type, Status;
  std::optional<std::string> Information;
};

// The listing as a parser sees it; fails the test when it is not well-formed.
std::vector<ListedEntry> ParseListing(const std::string& body, std::string* status = nullptr) {
  const XmlParse parse = ParseXml(body);
  EXPECT_TRUE(parse.WellFormed) << parse.Error << "\n" << body;
  EXPECT_EQ(parse.Root.Namespace, "");
  EXPECT_EQ(parse.Root.Local, "zelto-log-objects");
  const auto statuses = parse.Root.ChildrenIn("zelto-log", "status");
  if (status != nullptr) *status = statuses.empty() ? "" : statuses.front()->Text;
  std::vector<ListedEntry> entries;
  for (const XmlElement* element : parse.Root.ChildrenIn("zelto-log", "entry")) {
    ListedEntry entry;
    auto text = [&](const char* name) {
      const auto found = element->ChildrenIn("zelto-log", name);
      return found.empty() ? std::optional<std::string>() : found.front()->Text;
    };
    entry.Source = text("source-component").value_or("<missing>");
    entry.CreationTime = text("creation-time").value_or("<missing>");
    entry.Type = text("type").value_or("<missing>");
    entry.Status = text("status").value_or("<missing>");
    entry.Information = text("information");
    entries.push_back(entry);
  }
  return entries;
}

class LogListingTest : public WebTest {
 protected:
  // The listing as the host asks for it: a request without a query.
  std::string List(zelog::StatusCode expectedResult) {
    CapturedWebRequest request;
    EXPECT_EQ(Handle(request), expectedResult);
    EXPECT_EQ(request.Status(), 200u);
    EXPECT_EQ(request.Headers(), kAnswerHeaders);
    ExpectHeadersBeforeBody(request);
    return request.Body();
  }

  // Each failure gives the answer its place calls for, and nothing leaks.
  void SweepFaults(HostSlot slot, const std::string& failureCode) {
    SCOPED_TRACE(HostSlotName(slot));
    bool fired = true;
    for (unsigned k = 1; fired; ++k) {
      SCOPED_TRACE("call " + std::to_string(k) + " fails");
      CapturedWebRequest request;
      host_.FailCall(slot, k);
      const zelog::StatusCode result =
          zelog::HandleRequest(nullptr, request.Request(), kContext1, kContext2, 0);
      fired = host_.FaultFired();
      host_.Disarm();
      ExpectHeadersBeforeBody(request);
      if (request.Status() == 500) {
        EXPECT_EQ(slot, HostSlot::Allocate);
        EXPECT_EQ(k, 1u);
        EXPECT_EQ(result, zelog::LOG_E_REQUEST_REJECTED);
        EXPECT_TRUE(request.Headers().empty());
        EXPECT_EQ(request.Body(), "");
      } else {
        EXPECT_EQ(request.Status(), 200u);
        EXPECT_EQ(request.Headers(), kAnswerHeaders);
        std::string status;
        const std::vector<ListedEntry> entries = ParseListing(request.Body(), &status);
        if (!status.empty()) {
          // Before the first entry it is the whole answer; later it follows what was listed.
          EXPECT_EQ(result, entries.empty() ? zelog::LOG_E_NO_MORE_ENTRIES : zelog::LOG_S_OK);
          EXPECT_EQ(status, failureCode);
          ASSERT_LE(entries.size(), 2u);
          for (std::size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].Source, "source" + std::to_string(i));
          }
        } else {
          EXPECT_EQ(result, zelog::LOG_S_OK);
          ASSERT_LE(entries.size(), 2u);
          EXPECT_TRUE(entries.size() == 2 || fired) << "a listing cut short without a fault";
          for (std::size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].Source, "source" + std::to_string(i));
          }
        }
      }
      EXPECT_TRUE(AllBlocksFreed());
      ASSERT_LT(k, 100u);
    }
  }
};

TEST_F(LogListingTest, AnEmptyFileGivesTheStatusAnswer) {
  StartLogging();
  const std::string body = List(zelog::LOG_E_NO_MORE_ENTRIES);
  EXPECT_EQ(body, StatusAnswer("0xC7A90009"));
  std::string status;
  EXPECT_TRUE(ParseListing(body, &status).empty());
  EXPECT_EQ(status, "0xC7A90009");
  EXPECT_TRUE(AllBlocksFreed());
}

TEST_F(LogListingTest, EntriesInFileOrderWithTheirElements) {
  StartLogging();
  AppendToLogFile(
      Line({"2026-12-30T03:21:09.123Z", "disk-monitor", "warning", "disk low", "C: 5%"}) +
      Line({"2026-12-30T03:21:10.000Z", "scheduler", "Success", "started"}) +
      Line({"t3", "importer", "bogus", "stopped"}));
  CapturedWebRequest request;
  EXPECT_EQ(Handle(request), zelog::LOG_S_OK);
  EXPECT_EQ(request.Status(), 200u);
  EXPECT_EQ(request.Headers(), kAnswerHeaders);
  ExpectHeadersBeforeBody(request);
  EXPECT_EQ(
      request.Body(),
      kDeclaration + kRootOpen +
          "<z:entry>\n<z:source-component>disk-monitor</z:source-component>"
          "<z:creation-time>2026-12-30T03:21:09.123Z</z:creation-time><z:type>warning</z:type>"
          "<z:status>disk low</z:status><z:information>C: 5%</z:information></z:entry>\n"
          "<z:entry>\n<z:source-component>scheduler</z:source-component>"
          "<z:creation-time>2026-12-30T03:21:10.000Z</z:creation-time><z:type>success</z:type>"
          "<z:status>started</z:status></z:entry>\n"
          "<z:entry>\n<z:source-component>importer</z:source-component>"
          "<z:creation-time>t3</z:creation-time><z:type>error</z:type>"
          "<z:status>stopped</z:status></z:entry>\n" +
          kRootClose);
  // Each element's tags and texts are pieces of their own: 17 for an entry with information.
  EXPECT_EQ(request.WriteCount(), 2u + 17u + 14u + 14u + 1u);
  EXPECT_EQ(ParseListing(request.Body()).size(), 3u);
  EXPECT_TRUE(AllBlocksFreed());
}

struct EndingCase {
  const char* label;
  std::string file;
  std::vector<std::string> sources;  // the entries listed
  std::string status;                // the status element, or empty
  zelog::StatusCode result;
};

TEST_F(LogListingTest, WhatEndsAListing) {
  const std::vector<EndingCase> cases = {
      {"an over-long first line",
       LineOfLength(4095),
       {},
       "0xC7A90001",
       zelog::LOG_E_NO_MORE_ENTRIES},
      {"an over-long line after two good ones",
       Line({"t", "a", "error", "s"}) + Line({"t", "b", "error", "s"}) + LineOfLength(4095) +
           Line({"t", "hidden", "error", "s"}),
       {"a", "b"},
       "0xC7A90001",
       zelog::LOG_S_OK},
      {"the longest line the reader takes",
       LineOfLength(4094) + Line({"t", "b", "error", "s"}),
       {"a", "b"},
       "",
       zelog::LOG_S_OK},
  };
  StartLogging();
  for (const EndingCase& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(zelog::ClearLog(), zelog::LOG_S_OK);  // the same current file, empty again
    AppendToLogFile(c.file);
    std::string status;
    std::vector<std::string> sources;
    for (const ListedEntry& entry : ParseListing(List(c.result), &status)) {
      sources.push_back(entry.Source);
    }
    EXPECT_EQ(sources, c.sources);
    EXPECT_EQ(status, c.status);
  }
}

TEST_F(LogListingTest, HostileTextsStillGiveAWellFormedDocument) {
  StartLogging();
  // Through the writer, and straight into the file past it.
  Report(3, "<a&b\"c>", "bad\xFE\x01utf", "]]> & \x1b[0m \xC3(");
  Report(0, "plain", "ok");
  WaitUntilWritten();
  AppendToLogFile(Line({"t\x02", "<src>&amp;", "warning", "\xED\xA0\x80\xC0", "x\x7f"}));

  const std::vector<ListedEntry> entries = ParseListing(List(zelog::LOG_S_OK));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].Source, "<a&b\"c>");
  EXPECT_EQ(entries[0].Type, "error");
  EXPECT_EQ(entries[0].Status, "bad" + kFffd + kFffd + "utf");
  EXPECT_EQ(entries[0].Information, "]]> & " + kFffd + "[0m " + kFffd + "(");
  EXPECT_FALSE(entries[0].CreationTime.empty());
  EXPECT_EQ(entries[1].Source, "plain");
  EXPECT_EQ(entries[1].Information, std::nullopt);
  EXPECT_EQ(entries[2].CreationTime, "t" + kFffd);
  EXPECT_EQ(entries[2].Source, "<src>&amp;");
  EXPECT_EQ(entries[2].Status, kFffd + kFffd + kFffd + kFffd);
  EXPECT_EQ(entries[2].Information, "x\x7f");
}

TEST_F(LogListingTest, ALineWithoutATimeGetsAnEmptyCreationTime) {
  StartLogging();
  AppendToLogFile(Line({"", "src", "informational", "st"}));
  const std::vector<ListedEntry> entries = ParseListing(List(zelog::LOG_S_OK));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].CreationTime, "");
  EXPECT_EQ(entries[0].Type, "informational");
}

TEST_F(LogListingTest, FaultsWhileListing) {
  StartLogging();
  Report(1, "source0", "first");
  Report(2, "source1", "second", "info");
  // The reported entries are in the file before the sweep counts calls.
  ASSERT_EQ(ParseListing(List(zelog::LOG_S_OK)).size(), 2u);
  SweepFaults(HostSlot::Allocate, "0xC7A90005");
  SweepFaults(HostSlot::CreateEvent, "0xC7FE0001");
}

}  // namespace
}  // namespace zelto::testing
