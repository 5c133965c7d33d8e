#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/xml_document.h"
#include "tests/web/web_fixture.h"

namespace zelto::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kEnvelopeNs = "http://schemas.xmlsoap.org/soap/envelope/";

std::string EnumReply(const std::string& files, const std::string& status) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
         "<Envelope xmlns=\"http://schemas.xmlsoap.org/soap/envelope/\">\n"
         "<enum-log-reply xmlns:z=\"zelto-log\">\n" +
         files + "<z:status>" + status + "</z:status></enum-log-reply>\n</Envelope>\n";
}

const std::string kRejected = EnumReply("", "c7a90004");

std::string ListingStatus(const std::string& code) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<zelto-log-objects xmlns:z=\"zelto-log\">\n"
         "<z:status>" +
         code + "</z:status></zelto-log-objects>\n";
}

// A file of the lines of these sources, as an earlier process would have left it.
std::string OlderLines(const std::vector<std::string>& sources) {
  std::string bytes;
  for (const std::string& source : sources) {
    bytes += Line({"2026-01-01T00:00:00.000Z", source, "warning", "from before"});
  }
  return bytes;
}

std::vector<std::string> ListedSources(const std::string& body) {
  const XmlParse parse = ParseXml(body);
  EXPECT_TRUE(parse.WellFormed) << parse.Error << "\n" << body;
  EXPECT_EQ(parse.Root.Namespace, "");
  EXPECT_EQ(parse.Root.Local, "zelto-log-objects");
  std::vector<std::string> sources;
  for (const XmlElement* entry : parse.Root.ChildrenIn("zelto-log", "entry")) {
    sources.push_back(entry->ChildrenIn("zelto-log", "source-component").at(0)->Text);
  }
  return sources;
}

struct ListedFile {
  std::string Name, Size, ModificationTime, Current;
};

// The file list as a parser sees it, and its status element.
std::vector<ListedFile> ParseFileList(const std::string& body, std::string* status) {
  const XmlParse parse = ParseXml(body);
  EXPECT_TRUE(parse.WellFormed) << parse.Error << "\n" << body;
  EXPECT_EQ(parse.Root.Namespace, kEnvelopeNs);
  EXPECT_EQ(parse.Root.Local, "Envelope");
  const auto replies = parse.Root.ChildrenIn(kEnvelopeNs, "enum-log-reply");
  EXPECT_EQ(replies.size(), 1u);
  if (replies.empty()) return {};
  const auto statuses = replies[0]->ChildrenIn("zelto-log", "status");
  *status = statuses.size() == 1 ? statuses[0]->Text : "<not one status>";
  std::vector<ListedFile> files;
  for (const XmlElement* file : replies[0]->ChildrenIn("zelto-log", "file")) {
    auto text = [&](const char* name) {
      const auto found = file->ChildrenIn("zelto-log", name);
      return found.size() == 1 ? found[0]->Text : "<not one " + std::string(name) + ">";
    };
    files.push_back({text("name"), text("size"), text("modification-time"), text("current")});
  }
  return files;
}

using EnumTest = WebTest;

TEST_F(EnumTest, ALogFileNameListsThatFilesEntriesInAnyCase) {
  ASSERT_TRUE(WriteFileBytes(root_.LogFile(2), OlderLines({"two-a", "two-b"})));
  ASSERT_TRUE(WriteFileBytes(root_.LogFile(3), OlderLines({"three"})));
  ASSERT_TRUE(WriteFileBytes(root_.LogFile(10), OlderLines({"ten"})));
  StartLogging();  // zeerror1.log is the one missing, so it becomes the current file
  Report(1, "now", "running");
  WaitUntilWritten();

  const struct {
    const char* path;
    std::vector<std::string> sources;
  } cases[] = {
      {"zeerror2.log", {"two-a", "two-b"}},
      {"ZEERROR2.LOG", {"two-a", "two-b"}},
      {"ZeErRoR3.lOg", {"three"}},
      {"zeerror10.log", {"ten"}},
      {"zeerror1.log", {"now"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ListedSources(Run(std::string("x=Enum&path=") + c.path)), c.sources);
  }

  // The current file by name reads exactly as the plain listing does.
  CapturedWebRequest plain;
  Handle(plain);
  EXPECT_EQ(Run("x=Enum&path=zeerror1.log"), plain.Body());
  EXPECT_TRUE(AllBlocksFreed());
}

TEST_F(EnumTest, AnyOtherPathIsRefusedWithoutReachingAFile) {
  // Files that a path built from the query would reach, each holding an entry that must never
  // be listed.
  const std::string decoy = OlderLines({"decoy"});
  for (const fs::path& path :
       {root_.LogDirectory() / ".." / "x", root_.LogDirectory() / "zeerror11.log",
        root_.LogDirectory() / "zeerror0.log", root_.LogDirectory() / "zeerror01.log",
        root_.LogFile(2)}) {
    ASSERT_TRUE(WriteFileBytes(path, decoy));
  }
  StartLogging();

  const std::string absolute = root_.LogFile(2).string();
  // Every path but a log file's name is refused with the listing's rejection, a long one too.
  const std::string queries[] = {
      "x=Enum&path=../x",
      "x=Enum&path=..\\zeerror2.log",
      "x=Enum&path=../Zelto/zeerror2.log",
      "x=Enum&path=zeerror11.log",
      "x=Enum&path=zeerror0.log",
      "x=Enum&path=zeerror01.log",
      "x=Enum&path=zeerror2",
      "x=Enum&path=zeerror2.log.",
      "x=Enum&path=zeerror2.log/",
      "x=Enum&path= zeerror2.log",
      "x=Enum&path=zeerror2.log%00",
      "x=Enum&path=zeerror*.log",
      "x=Enum&path=**",
      "x=Enum&path=%2A",
      "x=Enum&path=&y=1",
      "x=Enum&path=" + absolute,
      "x=Enum&path=/zeerror2.log",
      "x=Enum&path=\\zeerror2.log",
      "x=Enum&path=C:\\Windows\\System32\\LogFiles\\Zelto\\zeerror2.log",
      "x=Enum&path=" + std::string(115, '/') + "zeerror2.log",
      "x=Enum&path=" + std::string(200, 'a') + "zeerror2.log",
  };
  for (const std::string& query : queries) {
    SCOPED_TRACE(query);
    host_.ResetCounts();
    CapturedWebRequest request(query);
    EXPECT_EQ(Handle(request), zelog::LOG_S_OK);
    EXPECT_EQ(request.Status(), 200u);
    EXPECT_EQ(request.Headers(), kAnswerHeaders);
    EXPECT_EQ(request.Body(), kRejected);
    const XmlParse parse = ParseXml(request.Body());
    EXPECT_TRUE(parse.WellFormed) << parse.Error;
    // Every file access goes through a request to the worker, and each request has an event.
    EXPECT_EQ(host_.CallCount(HostSlot::CreateEvent), 0u);
    EXPECT_TRUE(AllBlocksFreed());
  }
}

TEST_F(EnumTest, AMissingOrEmptyFileGetsTheListingsStatusAnswer) {
  ASSERT_TRUE(WriteFileBytes(root_.LogFile(2), OlderLines({"two"})));
  ASSERT_TRUE(WriteFileBytes(root_.LogFile(4), ""));
  StartLogging();
  const struct {
    const char* path;
    std::string body;
  } cases[] = {
      {"zeerror7.log", ListingStatus("0xC7A9000B")},
      {"zeerror4.log", ListingStatus("0xC7A90009")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Run(std::string("x=Enum&path=") + c.path), c.body);
  }
  EXPECT_FALSE(fs::exists(root_.LogFile(7)));
  EXPECT_TRUE(AllBlocksFreed());
}

TEST_F(EnumTest, TheFileListNamesEachFileWithSizeTimeAndWhetherItIsCurrent) {
  ASSERT_TRUE(WriteFileBytes(root_.LogFile(2), OlderLines({"two"})));
  ASSERT_TRUE(WriteFileBytes(root_.LogFile(4), OlderLines({"four-a", "four-b"})));
  // Past 4 GiB (a hole that takes no disk), where a 32-bit size would be cut.
  const std::uintmax_t largeSize = (std::uintmax_t{1} << 32) + 4096;
  fs::resize_file(root_.LogFile(4), largeSize);
  const auto at = [](std::chrono::sys_seconds time) {
    return std::chrono::file_clock::from_sys(time);
  };
  fs::last_write_time(root_.LogFile(2),
                      at(std::chrono::sys_days{std::chrono::year{2026} / 1 / 2} + 3h + 4min + 5s));
  fs::last_write_time(root_.LogFile(4),
                      at(std::chrono::sys_days{std::chrono::year{1999} / 12 / 31} + 23h + 59min));
  StartLogging();
  Report(3, "now", "running");
  WaitUntilWritten();

  std::string status;
  const std::vector<ListedFile> files = ParseFileList(Run("x=Enum&path=*"), &status);
  EXPECT_EQ(status, "0");
  ASSERT_EQ(files.size(), 3u);  // zeerror3.log and 5 to 10 do not exist
  EXPECT_EQ(files[0].Name, "zeerror1.log");
  EXPECT_EQ(files[0].Size, std::to_string(fs::file_size(root_.LogFile(1))));
  EXPECT_NE(files[0].Size, "0");
  EXPECT_TRUE(std::regex_match(files[0].ModificationTime,
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.000Z)")))
      << files[0].ModificationTime;
  EXPECT_EQ(files[0].Current, "true");
  EXPECT_EQ(files[1].Name, "zeerror2.log");
  EXPECT_EQ(files[1].Size, std::to_string(fs::file_size(root_.LogFile(2))));
  EXPECT_EQ(files[1].ModificationTime, "2026-01-02T03:04:05.000Z");
  EXPECT_EQ(files[1].Current, "false");
  EXPECT_EQ(files[2].Name, "zeerror4.log");
  EXPECT_EQ(files[2].Size, std::to_string(largeSize));
  EXPECT_EQ(files[2].ModificationTime, "1999-12-31T23:59:00.000Z");
  EXPECT_EQ(files[2].Current, "false");
  EXPECT_TRUE(AllBlocksFreed());
}

TEST_F(EnumTest, TheCurrentMarkFollowsTheFileChosenAtTheStart) {
  // With zeerror1.log to zeerror3.log holding lines, the start takes zeerror4.log.
  for (int number = 1; number <= 3; ++number) {
    ASSERT_TRUE(WriteFileBytes(root_.LogFile(number), OlderLines({"old"})));
  }
  StartLogging();
  std::string status;
  const std::vector<ListedFile> files = ParseFileList(Run("x=enum&PATH=*"), &status);
  ASSERT_EQ(files.size(), 4u);
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(files[i].Name, "zeerror" + std::to_string(i + 1) + ".log");
    EXPECT_EQ(files[i].Current, i == 3 ? "true" : "false") << files[i].Name;
  }
  EXPECT_EQ(files[3].Size, "0");
}

TEST_F(EnumTest, AnOlderFileIsListedWhileTheCurrentOneReceivesEntries) {
  std::vector<std::string> older;
  for (int i = 0; i < 40; ++i) older.push_back("older" + std::to_string(i));
  ASSERT_TRUE(WriteFileBytes(root_.LogFile(2), OlderLines(older)));
  StartLogging();

  // Bounded, so that the requests below never wait behind a queue that keeps growing.
  constexpr int kReported = 400;
  std::atomic<bool> reporting{true};
  std::thread reporter([&] {
    for (int i = 0; i < kReported; ++i) Report(1, "current", "entry " + std::to_string(i));
    reporting.store(false);
  });
  std::uint64_t lastSize = 0;
  for (int round = 0; round < 3 || reporting.load(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    EXPECT_EQ(ListedSources(Run("x=Enum&path=zeerror2.log")), older);
    std::string status;
    const std::vector<ListedFile> files = ParseFileList(Run("x=Enum&path=*"), &status);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[1].Size, std::to_string(fs::file_size(root_.LogFile(2))));
    const std::uint64_t size = std::stoull(files[0].Size);
    EXPECT_GE(size, lastSize);
    lastSize = size;
  }
  reporter.join();
  WaitUntilWritten();
  CapturedWebRequest current;
  Handle(current);
  EXPECT_EQ(ListedSources(current.Body()).size(), static_cast<std::size_t>(kReported));
  EXPECT_EQ(ListedSources(Run("x=Enum&path=zeerror2.log")), older);
}

TEST_F(EnumTest, NoMemoryAtAnyAllocationGivesAnAnswerAndLeaksNothing) {
  ASSERT_TRUE(WriteFileBytes(root_.LogFile(2), OlderLines({"two-a", "two-b"})));
  StartLogging();
  Report(1, "now", "running");
  WaitUntilWritten();
  for (const char* query : {"x=Enum&path=*", "x=Enum&path=zeerror2.log", "x=Enum&path=ZEERROR1.LOG",
                            "x=Enum&path=../x"}) {
    const std::string full = Run(query);
    bool fired = true;
    for (unsigned k = 1; fired; ++k) {
      SCOPED_TRACE(std::string(query) + ", Allocate fails at call " + std::to_string(k));
      CapturedWebRequest request(query);
      host_.FailCall(HostSlot::Allocate, k);
      EXPECT_EQ(Handle(request), zelog::LOG_S_OK);
      fired = host_.FaultFired();
      host_.Disarm();
      ExpectHeadersBeforeBody(request);
      if (request.Status() == 500) {
        EXPECT_TRUE(fired);
        EXPECT_TRUE(request.Headers().empty());
        EXPECT_EQ(request.Body(), "");
      } else {
        EXPECT_EQ(request.Status(), 200u);
        EXPECT_EQ(request.Headers(), kAnswerHeaders);
        const XmlParse parse = ParseXml(request.Body());
        EXPECT_TRUE(parse.WellFormed) << parse.Error << "\n" << request.Body();
        if (!fired) {
          EXPECT_EQ(request.Body(), full);
        }
      }
      EXPECT_TRUE(AllBlocksFreed());
      ASSERT_LT(k, 50u);
    }
  }
}

}  // namespace
}  // namespace zelto::testing
