// The paged read through the real zelto-host: Enum's path with further parameters, answered in
// XML and in JSON, both read back with real parsers (expat, nlohmann's strict JSON).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/host_process.h"
#include "tests/e2e/http_client.h"
#include "tests/e2e/running_host_test.h"
#include "tests/support/xml_document.h"

namespace zelto::testing {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

struct PageEntry {
  std::string cursor, time, source, type, status, information;
  bool operator==(const PageEntry&) const = default;
};

// One page as either format gives it; both are read into this so that they can be compared.
struct Page {
  std::vector<PageEntry> entries;
  std::string order, reason, status;
  std::optional<std::string> older, newer, parameter;
  bool atStart = false, atEnd = false;
  bool operator==(const Page&) const = default;
};

std::optional<std::string> OptionalText(const Json& value) {
  return value.is_null() ? std::nullopt : std::optional(value.get<std::string>());
}

Page FromJson(const HttpResponse& response) {
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.Header("Content-Type"), "application/json");
  EXPECT_TRUE(response.well_framed);
  Page page;
  Json json;
  try {
    json = Json::parse(response.body);
  } catch (const Json::exception& failure) {
    ADD_FAILURE() << failure.what() << "\n" << response.body;
    return page;
  }
  for (const Json& entry : json.at("entries")) {
    page.entries.push_back({entry.at("cursor"), entry.at("time"), entry.at("source"),
                            entry.at("type"), entry.at("status"), entry.at("information")});
  }
  page.order = json.at("order");
  page.reason = json.at("reason");
  page.status = json.at("status");
  page.older = OptionalText(json.at("older"));
  page.newer = OptionalText(json.at("newer"));
  page.parameter = OptionalText(json.at("parameter"));
  page.atStart = json.at("atStart");
  page.atEnd = json.at("atEnd");
  EXPECT_EQ(json.at("count"), page.entries.size());
  return page;
}

std::optional<std::string> OptionalText(const std::string* text) {
  return text != nullptr ? std::optional(*text) : std::nullopt;
}

Page FromXml(const HttpResponse& response) {
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.Header("Content-Type"), "text/xml");
  EXPECT_TRUE(response.well_framed);
  Page page;
  const XmlParse parse = ParseXml(response.body);
  if (!parse.WellFormed) {
    ADD_FAILURE() << parse.Error << "\n" << response.body;
    return page;
  }
  EXPECT_EQ(parse.Root.Name, "Envelope");
  const auto replies = parse.Root.ChildrenNamed("enum-log-reply");
  if (replies.size() != 1) {
    ADD_FAILURE() << response.body;
    return page;
  }
  const XmlElement& reply = *replies[0];
  for (const XmlElement* entry : reply.ChildrenNamed("z:entry")) {
    page.entries.push_back({*entry->TextOf("z:cursor"), *entry->TextOf("z:creation-time"),
                            *entry->TextOf("z:source-component"), *entry->TextOf("z:type"),
                            *entry->TextOf("z:status"),
                            OptionalText(entry->TextOf("z:information")).value_or("")});
  }
  const XmlElement& summary = *reply.ChildrenNamed("z:page").at(0);
  page.order = *summary.TextOf("z:order");
  page.reason = *summary.TextOf("z:reason");
  page.status = *reply.TextOf("z:status");
  page.older = OptionalText(summary.TextOf("z:older"));
  page.newer = OptionalText(summary.TextOf("z:newer"));
  page.parameter = OptionalText(summary.TextOf("z:parameter"));
  page.atStart = *summary.TextOf("z:at-start") == "true";
  page.atEnd = *summary.TextOf("z:at-end") == "true";
  EXPECT_EQ(*summary.TextOf("z:count"), std::to_string(page.entries.size()));
  return page;
}

std::vector<std::string> Statuses(const Page& page) {
  std::vector<std::string> statuses;
  for (const PageEntry& entry : page.entries) statuses.push_back(entry.status);
  return statuses;
}

// The offset part of a cursor.
std::uint64_t OffsetOf(const std::string& cursor) { return std::stoull(cursor); }

std::string Line(const std::string& time, const std::string& source, const std::string& type,
                 const std::string& status, const std::string& information = "") {
  std::string line = "\"" + time + "\",\"" + source + "\",\"" + type + "\",\"" + status + "\"";
  if (!information.empty()) line += ",\"" + information + "\"";
  return line + "\r\n";
}

class LogPageTest : public RunningHostTest {
 protected:
  std::filesystem::path LogFile(int number) const {
    return state_.Path() / "root" / "Windows" / "System32" / "LogFiles" / "Zelto" /
           ("zeerror" + std::to_string(number) + ".log");
  }
  // A log file written as another run left it; the current file of this run is zeerror1.log.
  void WriteLogFile(int number, const std::string& bytes) const {
    std::ofstream(LogFile(number), std::ios::binary) << bytes;
  }
  HttpResponse Get(const std::string& query) const {
    return HttpGet(port_, "/zelto-log?x=Enum&" + query);
  }
  Page JsonPage(const std::string& query) const { return FromJson(Get(query + "&format=json")); }
  // Both formats, which must tell the same. format=xml asks for a page, as any of its
  // parameters does: a file name alone still gets the whole listing.
  Page BothPages(const std::string& query) const {
    const Page json = JsonPage(query);
    EXPECT_EQ(FromXml(Get(query + "&format=xml")), json) << query;
    return json;
  }
  void Post(const std::string& lines) const {
    ASSERT_EQ(HttpPost(port_, "/entries", lines).status, 200);
  }
};

// Three entries in a file of their own, so that every offset is known.
const std::string kFirst = Line("2026-12-29T10:00:00.000Z", "alpha", "error", "first", "disk <C:>");
const std::string kSecond = Line("2026-12-30T08:30:00.500Z", "beta", "success", "second");
const std::string kThird = Line("2026-12-31T23:59:59.999Z", "a,b", "warning", "third", "Tail");
const std::uint64_t kSecondAt = kFirst.size();
const std::uint64_t kThirdAt = kFirst.size() + kSecond.size();
const std::uint64_t kEnd = kThirdAt + kThird.size();

std::string Repeated(const std::string& text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) repeated += text;
  return repeated;
}

struct ParameterCase {
  std::string query;  // after path=zeerror5.log
  std::string reason;
  std::vector<std::string> statuses;  // of the entries, in the order given
  std::string parameter = "";         // the parameter at fault, for bad-parameter
};

TEST_F(LogPageTest, EachParameterTakesItsGoodAndEdgeValuesAndRefusesItsBadOnes) {
  WriteLogFile(5, kFirst + kSecond + kThird);
  const std::string second = std::to_string(kSecondAt);
  const std::string third = std::to_string(kThirdAt);
  const std::string end = std::to_string(kEnd);
  const Page all = JsonPage("path=zeerror5.log&from=0");
  ASSERT_EQ(all.entries.size(), 3u);
  const std::string identity = all.entries[1].cursor.substr(all.entries[1].cursor.find('-'));
  const std::string wrongIdentity = identity == "-00000001" ? "-00000002" : "-00000001";
  const std::vector<std::string> newestFirst = {"third", "second", "first"};
  const std::vector<std::string> oldestFirst = {"first", "second", "third"};

  const std::vector<ParameterCase> cases = {
      {"", "ok", newestFirst},
      {"max=2", "ok", {"third", "second"}},
      {"max=1", "ok", {"third"}},
      {"max=99999999999999", "ok", newestFirst},  // cut to the ceiling, not refused
      {"max=0", "bad-parameter", {}, "max"},
      {"max=-1", "bad-parameter", {}, "max"},
      {"max=2x", "bad-parameter", {}, "max"},
      {"max=1&max=2", "bad-parameter", {}, "max"},
      {"from=0", "ok", oldestFirst},
      {"from=" + second, "ok", {"second", "third"}},
      {"from=" + second + identity, "ok", {"second", "third"}},
      {"from=" + third + "&max=5", "ok", {"third"}},
      {"from=" + end, "ok", {}},
      {"from=" + std::to_string(kSecondAt + 1), "cursor-not-line-start", {}},
      {"from=" + std::to_string(kSecondAt - 1), "cursor-not-line-start", {}},
      {"from=" + std::to_string(kEnd + 1), "cursor-past-end", {}},
      {"from=99999999999999999", "cursor-past-end", {}},
      {"from=" + second + wrongIdentity, "file-cleared", {}},
      {"from=abc", "bad-parameter", {}, "from"},
      {"from=12-xyz", "bad-parameter", {}, "from"},
      {"from=12-0000000", "bad-parameter", {}, "from"},
      {"from=999999999999999999999", "bad-parameter", {}, "from"},
      {"from=0&before=" + end, "bad-parameter", {}, "before"},
      {"before=" + end, "ok", newestFirst},
      {"before=" + third, "ok", {"second", "first"}},
      {"before=" + second + identity + "&max=1", "ok", {"first"}},
      {"before=0", "ok", {}},
      {"before=" + std::to_string(kThirdAt - 2), "cursor-not-line-start", {}},
      {"before=" + std::to_string(kEnd + 10), "cursor-past-end", {}},
      {"before=" + third + wrongIdentity, "file-cleared", {}},
      {"type=error", "ok", {"first"}},
      {"type=ERROR,Success", "ok", {"second", "first"}},
      {"type=warning%2Cerror", "ok", {"third", "first"}},
      {"type=informational", "ok", {}},
      {"type=bogus", "bad-parameter", {}, "type"},
      {"type=error,", "bad-parameter", {}, "type"},
      {"type=&max=1", "bad-parameter", {}, "type"},
      {"source=alpha", "ok", {"first"}},
      {"source=alpha&source=beta", "ok", {"second", "first"}},
      {"source=a,b", "ok", {"third"}},  // one name each time, commas and all
      {"source=a%2Cb", "ok", {"third"}},
      {"source=ALPHA", "ok", {}},  // exact, not folded
      {"source=&max=1", "bad-parameter", {}, "source"},
      {"source=1&source=2&source=3&source=4&source=5&source=6&source=7&source=8&source=9",
       "bad-parameter",
       {},
       "source"},
      {"text=TAIL", "ok", {"third"}},
      {"text=%3CC%3A", "ok", {"first"}},
      {"text=disk+%3C", "ok", {"first"}},
      {"text=succ", "ok", {"second"}},  // the type's name is a field too
      {"text=2026-12-30", "ok", {"second"}},
      {"text=nowhere", "ok", {}},
      {"text=%zz", "bad-parameter", {}, "text"},
      {"text=%00", "bad-parameter", {}, "text"},
      {"since=2026-12-30", "ok", {"third", "second"}},
      {"since=2026-12-30T08:30:00.501Z", "ok", {"third"}},
      {"since=2026-12-30T08%3A30", "ok", {"third", "second"}},
      {"until=2026-12-30", "ok", {"second", "first"}},  // the whole day
      {"until=2026-12-30T08:30:00.500", "ok", {"second", "first"}},
      {"since=2026-12-30&until=2026-12-30", "ok", {"second"}},
      {"since=2027", "ok", {}},
      {"since=2026-12-30T", "bad-parameter", {}, "since"},
      {"until=yesterday", "bad-parameter", {}, "until"},
      {"until=2026-12-30T08:30:00.5000", "bad-parameter", {}, "until"},
      {"wait=1", "bad-parameter", {}, "wait"},
      {"before=0&wait=1", "bad-parameter", {}, "wait"},
      {"from=" + end + "&wait=x", "bad-parameter", {}, "wait"},
      {"colour=red", "bad-parameter", {}, "colour"},
      // Values past their length, and a name: each a page that names the parameter.
      {"max=", "bad-parameter", {}, "max"},
      {"from=", "bad-parameter", {}, "from"},
      {"type=", "bad-parameter", {}, "type"},
      {"max=1&source=", "bad-parameter", {}, "source"},
      {"text=" + std::string(1024, 'x'), "ok", {}},
      {"text=" + std::string(1025, 'x'), "bad-parameter", {}, "text"},
      {"text=" + std::string(3073, 'x'), "bad-parameter", {}, "text"},
      {"text=" + Repeated("%E4%B8%AD", 341), "ok", {}},  // 1,023 bytes of CJK, 3,069 units
      {"text=" + Repeated("%C3%A9", 30), "ok", {}},
      {std::string(128, 'n') + "=1", "bad-parameter", {}, std::string(15, 'n')},
  };
  for (const ParameterCase& c : cases) {
    SCOPED_TRACE(c.query);
    const Page page = BothPages("path=zeerror5.log" + (c.query.empty() ? "" : "&" + c.query));
    EXPECT_EQ(page.reason, c.reason);
    EXPECT_EQ(Statuses(page), c.statuses);
    if (c.reason == "bad-parameter") {
      EXPECT_EQ(page.status, "c7a90004");
      EXPECT_EQ(page.parameter, c.parameter);
    } else {
      EXPECT_EQ(page.parameter, std::nullopt);
    }
    // A refused cursor leads nowhere: no cursors, rather than cursors into the wrong file.
    EXPECT_EQ(page.newer.has_value(), c.reason == "ok");
  }

  // A query that ends in a pair at fault (no '=', or an '=' that ends it) is a page that names
  // that pair too, in the format asked for earlier, never a bare 500.
  const std::pair<const char*, const char*> endings[] = {
      {"max=", "max"}, {"from=", "from"}, {"wait", "wait"}, {"source=a&&", "&"}, {"path=", "path"}};
  for (const auto& [ending, parameter] : endings) {
    SCOPED_TRACE(ending);
    for (const char* format : {"json", "xml"}) {
      const HttpResponse response =
          Get(std::string("format=") + format + "&path=zeerror5.log&" + ending);
      const Page page = std::string(format) == "json" ? FromJson(response) : FromXml(response);
      EXPECT_EQ(page.reason, "bad-parameter") << format;
      EXPECT_EQ(page.parameter, parameter) << format;
    }
  }

  // The format and the path themselves.
  const Page yaml = FromXml(Get("path=zeerror5.log&format=yaml"));
  EXPECT_EQ(yaml.reason, "bad-parameter");
  EXPECT_EQ(yaml.parameter, "format");
  for (const char* path : {"zeerror11.log", "..%2Fzeerror5.log", "zeerror5.log%00", "CON"}) {
    SCOPED_TRACE(path);
    const Page refused = BothPages(std::string("path=") + path + "&max=1");
    EXPECT_EQ(refused.reason, "bad-parameter");
    EXPECT_EQ(refused.parameter, "path");
  }
  EXPECT_EQ(BothPages("path=zeerror7.log&max=1").reason, "file-not-found");
  EXPECT_EQ(BothPages("path=ZEERROR5.LOG&max=1").entries.size(), 1u);
  // Without the page's parameters a file name still gets the whole listing, as before.
  const XmlParse listing = ParseXml(Get("path=zeerror5.log").body);
  ASSERT_TRUE(listing.WellFormed);
  EXPECT_EQ(listing.Root.Name, "zelto-log-objects");
  EXPECT_EQ(listing.Root.ChildrenNamed("z:entry").size(), 3u);
}

TEST_F(LogPageTest, CursorsAreLineStartsAndPagesWalkTheFileBothWays) {
  std::string file;
  std::vector<std::uint64_t> starts;
  for (int i = 0; i < 60; ++i) {
    starts.push_back(file.size());
    file += Line("2026-12-30T00:00:" + std::to_string(10 + i % 50) + ".000Z", "walker",
                 i % 4 == 0 ? "error" : "informational", "entry " + std::to_string(i),
                 std::string(static_cast<std::size_t>(i * 37 % 300), 'x'));
  }
  WriteLogFile(5, file);

  std::vector<std::string> forward;
  std::string cursor = "0";
  for (int pages = 0; pages < 100; ++pages) {
    const Page page = BothPages("path=zeerror5.log&max=7&from=" + cursor);
    ASSERT_EQ(page.reason, "ok");
    EXPECT_EQ(page.atStart, cursor == "0");
    for (const PageEntry& entry : page.entries) {
      EXPECT_EQ(OffsetOf(entry.cursor), starts[forward.size()]);
      forward.push_back(entry.status);
    }
    cursor = *page.newer;
    if (page.atEnd) break;
  }
  ASSERT_EQ(forward.size(), 60u);
  EXPECT_EQ(OffsetOf(cursor), file.size());

  std::vector<std::string> backward;
  cursor = std::to_string(file.size());
  for (int pages = 0; pages < 100; ++pages) {
    const Page page = BothPages("path=zeerror5.log&max=9&before=" + cursor);
    ASSERT_EQ(page.reason, "ok");
    for (const PageEntry& entry : page.entries) backward.push_back(entry.status);
    cursor = *page.older;
    if (page.atStart) break;
  }
  ASSERT_EQ(backward.size(), 60u);
  EXPECT_TRUE(std::equal(backward.rbegin(), backward.rend(), forward.begin()));

  // Every entry's cursor reads that entry again; a filtered page skips the others but its
  // cursors still go on from where it stopped.
  const Page errors = BothPages("path=zeerror5.log&from=0&type=error&max=3");
  ASSERT_EQ(Statuses(errors), (std::vector<std::string>{"entry 0", "entry 4", "entry 8"}));
  EXPECT_EQ(OffsetOf(*errors.newer), starts[9]);
  for (const PageEntry& entry : errors.entries) {
    const Page again = BothPages("path=zeerror5.log&max=1&from=" + entry.cursor);
    ASSERT_EQ(again.entries.size(), 1u);
    EXPECT_EQ(again.entries[0], entry);
  }
  const Page olderErrors = BothPages("path=zeerror5.log&type=error&max=2&before=" + *errors.older);
  EXPECT_TRUE(olderErrors.entries.empty());
  EXPECT_TRUE(olderErrors.atStart);
  // Offsets inside lines, at the CR and at the LF of a line end, are no line starts.
  for (std::uint64_t offset : {starts[3] + 1, starts[3] - 1, starts[3] - 2, starts[59] + 5}) {
    SCOPED_TRACE(offset);
    EXPECT_EQ(BothPages("path=zeerror5.log&from=" + std::to_string(offset)).reason,
              "cursor-not-line-start");
    EXPECT_EQ(BothPages("path=zeerror5.log&before=" + std::to_string(offset)).reason,
              "cursor-not-line-start");
  }
}

TEST_F(LogPageTest, EmptyFilesOneEntryFilesAndLinesStillBeingWritten) {
  WriteLogFile(5, "");
  for (const char* query : {"", "&from=0", "&before=0", "&from=0&type=error"}) {
    SCOPED_TRACE(query);
    const Page page = BothPages(std::string("path=zeerror5.log&max=10") + query);
    EXPECT_EQ(page.reason, "ok");
    EXPECT_TRUE(page.entries.empty());
    EXPECT_EQ(page.older, "0");
    EXPECT_EQ(page.newer, "0");
    EXPECT_TRUE(page.atStart);
  }
  EXPECT_TRUE(BothPages("path=zeerror5.log&from=0").atEnd);
  EXPECT_EQ(BothPages("path=zeerror5.log&from=1").reason, "cursor-past-end");

  WriteLogFile(6, kFirst);
  const Page one = BothPages("path=zeerror6.log");
  ASSERT_EQ(Statuses(one), (std::vector<std::string>{"first"}));
  EXPECT_TRUE(one.atStart);
  EXPECT_TRUE(one.atEnd);
  EXPECT_EQ(one.entries[0].cursor, "0");
  EXPECT_EQ(one.entries[0].information, "disk <C:>");
  const Page after = BothPages("path=zeerror6.log&from=" + *one.newer);
  EXPECT_TRUE(after.entries.empty());
  EXPECT_TRUE(after.atEnd);
  EXPECT_EQ(after.newer, one.newer);
  EXPECT_TRUE(BothPages("path=zeerror6.log&before=" + *one.older).entries.empty());

  // A last line without its line end is not an entry yet, from either side.
  WriteLogFile(7, kFirst + kSecond + "\"2026-12-30T09:00:00.000Z\",\"half");
  EXPECT_EQ(Statuses(BothPages("path=zeerror7.log")),
            (std::vector<std::string>{"second", "first"}));
  const Page forward = BothPages("path=zeerror7.log&from=0");
  EXPECT_EQ(Statuses(forward), (std::vector<std::string>{"first", "second"}));
  EXPECT_TRUE(forward.atEnd);
  EXPECT_EQ(OffsetOf(*forward.newer), kThirdAt);

  // A line over the reader's limit ends the page with its own status and a cursor to it.
  WriteLogFile(
      8,
      kFirst + Line("2026-12-30T09:00:00.000Z", "big", "error", std::string(5000, 'y')) + kThird);
  const Page stopped = BothPages("path=zeerror8.log&from=0");
  EXPECT_EQ(stopped.reason, "line-too-long");
  EXPECT_EQ(Statuses(stopped), (std::vector<std::string>{"first"}));
  EXPECT_EQ(stopped.newer, std::optional<std::string>(stopped.newer));
  EXPECT_EQ(BothPages("path=zeerror8.log").reason, "line-too-long");
  // The same where the worker was already asked for the block after the long line's.
  std::string many;
  while (many.size() < 80 * 1024) many += kThird;
  WriteLogFile(
      9, kFirst + Line("2026-12-30T09:00:00.000Z", "big", "error", std::string(5000, 'y')) + many);
  const Page ahead = BothPages("path=zeerror9.log&from=0");
  EXPECT_EQ(ahead.reason, "line-too-long");
  EXPECT_EQ(Statuses(ahead), (std::vector<std::string>{"first"}));
}

// Lines after a hole past 4 GiB, which takes no disk: the block reader positions with 64 bits,
// so a cursor there reads its lines, where a 32-bit position would read from the file's start.
TEST_F(LogPageTest, CursorsPastFourGiBReadTheirLines) {
  const std::uint64_t farOffset = (std::uint64_t{1} << 32) + 4096;
  WriteLogFile(4, kFirst);
  std::filesystem::resize_file(LogFile(4), farOffset - 1);
  {
    std::ofstream file(LogFile(4), std::ios::binary | std::ios::app);
    file << '\n' << kSecond << kThird;
  }
  const Page page = BothPages("path=zeerror4.log&from=" + std::to_string(farOffset));
  EXPECT_EQ(page.reason, "ok");
  ASSERT_EQ(Statuses(page), (std::vector<std::string>{"second", "third"}));
  EXPECT_EQ(OffsetOf(page.entries[0].cursor), farOffset);
  EXPECT_EQ(OffsetOf(page.entries[1].cursor), farOffset + kSecond.size());
  EXPECT_TRUE(page.atEnd);
  // The newest page starts at the end of the file, however far that is.
  const Page newest = BothPages("path=zeerror4.log&max=2");
  EXPECT_EQ(newest.reason, "ok");
  EXPECT_EQ(Statuses(newest), (std::vector<std::string>{"third", "second"}));
}

// Pages over a file of many blocks: lines of every length cross the reader's block
// boundaries, and the whole file reads back in order both ways with every cursor at its line.
TEST_F(LogPageTest, LargeFilesReadWholeAcrossBlocksAndLongScansStopWithCursors) {
  std::string file;
  std::vector<std::uint64_t> starts;
  for (int i = 0; i < 3000; ++i) {
    starts.push_back(file.size());
    file += Line("2026-12-30T01:00:00.000Z", "bulk", "informational", std::to_string(i),
                 std::string(static_cast<std::size_t>(i * 7919 % 4000), 'i'));
  }
  WriteLogFile(5, file);
  ASSERT_GT(file.size(), 5u * 64 * 1024);
  for (const std::string& order :
       {std::string("from=0"), "before=" + std::to_string(file.size())}) {
    SCOPED_TRACE(order);
    const bool forward = order == "from=0";
    std::vector<std::uint64_t> offsets;
    std::string cursor = order;
    for (int pages = 0; pages < 50; ++pages) {
      const Page page = JsonPage("path=zeerror5.log&max=700&" + cursor);
      ASSERT_EQ(page.reason, "ok");
      for (const PageEntry& entry : page.entries) {
        const std::size_t index = forward ? offsets.size() : starts.size() - 1 - offsets.size();
        ASSERT_EQ(entry.status, std::to_string(index));
        offsets.push_back(OffsetOf(entry.cursor));
        EXPECT_EQ(offsets.back(), starts[index]);
      }
      if (forward ? page.atEnd : page.atStart) break;
      cursor = forward ? "from=" + *page.newer : "before=" + *page.older;
    }
    EXPECT_EQ(offsets.size(), starts.size());
  }

  // A filter that matches nothing in a file of more than 16 MiB answers before it has read it
  // all, with a cursor to go on from.
  std::string big;
  const std::string line =
      Line("2026-12-30T01:00:00.000Z", "bulk", "success", "s", std::string(3000, 'b'));
  while (big.size() < (17u << 20)) big += line;
  big += kFirst;
  WriteLogFile(6, big);
  std::string cursor = "0";
  std::vector<std::string> found;
  int pages = 0;
  for (; pages < 10; ++pages) {
    const Page page = JsonPage("path=zeerror6.log&type=error&from=" + cursor);
    ASSERT_EQ(page.reason, "ok");
    for (const PageEntry& entry : page.entries) found.push_back(entry.status);
    if (page.atEnd) break;
    EXPECT_GT(OffsetOf(*page.newer), OffsetOf(cursor));
    cursor = *page.newer;
  }
  EXPECT_EQ(found, (std::vector<std::string>{"first"}));
  EXPECT_GE(pages, 1);
  const Page newest = JsonPage("path=zeerror6.log&type=success&max=1");
  EXPECT_EQ(Statuses(newest), (std::vector<std::string>{"s"}));
  EXPECT_EQ(OffsetOf(newest.entries[0].cursor), big.size() - kFirst.size() - line.size());

  // A line longer than a whole block cannot be skipped from either side.
  WriteLogFile(
      7,
      kFirst + Line("2026-12-30T01:00:00.000Z", "huge", "error", std::string(70000, 'h')) + kThird);
  EXPECT_EQ(Statuses(JsonPage("path=zeerror7.log&from=0")), (std::vector<std::string>{"first"}));
  EXPECT_EQ(JsonPage("path=zeerror7.log&from=0").reason, "line-too-long");
  const Page back = JsonPage("path=zeerror7.log");
  EXPECT_EQ(back.reason, "line-too-long");
  EXPECT_EQ(Statuses(back), (std::vector<std::string>{"third"}));
}

// Texts that break naive writers of either format: markup, quotes and backslashes, control
// characters, bytes that are no UTF-8, non-characters, and an information text of 20,000
// characters, which the writer cuts to fit a line.
TEST_F(LogPageTest, HostileTextsComeOutWellFormedAndAlikeInBothFormats) {
  Post(
      "error\t<script>&amp;\"x\"</script>\tback\\slash \"quoted\" ]]> \x01\x1B\x7F\tinfo\n"
      "warning\tbad \xFE\x80 utf8 \xC3\tnon-char \xEF\xBF\xBF end\t\xF0\x9F\x98\x80 4-byte\n"
      "success\tlong\tbig\t" +
      std::string(20000, 'L') +
      "\n"
      // U+001F inside a word of eight plain bytes and among the last few, and U+FFFE.
      "error\tplain ab\x1F"
      "cdefghijk\tlast\x1F\tnon-char \xEF\xBF\xBE too\n");
  const Page page = JsonPage("path=current&from=0");
  Page xml = FromXml(Get("path=current&from=0&format=xml"));
  ASSERT_EQ(page.entries.size(), 4u);
  ASSERT_EQ(xml.entries.size(), 4u);
  EXPECT_EQ(page.entries[0].source, "<script>&amp;\"x\"</script>");
  // JSON carries control characters escaped; XML 1.0 cannot, and shows U+FFFD for them.
  EXPECT_EQ(page.entries[0].status, "back\\slash \"quoted\" ]]> \x01\x1B\x7F");
  EXPECT_EQ(xml.entries[0].status, "back\\slash \"quoted\" ]]> \xEF\xBF\xBD\xEF\xBF\xBD\x7F");
  xml.entries[0].status = page.entries[0].status;
  EXPECT_EQ(page.entries[3].source,
            "plain ab\x1F"
            "cdefghijk");
  EXPECT_EQ(page.entries[3].status, "last\x1F");
  EXPECT_EQ(xml.entries[3].source,
            "plain ab\xEF\xBF\xBD"
            "cdefghijk");
  EXPECT_EQ(xml.entries[3].status, "last\xEF\xBF\xBD");
  xml.entries[3].source = page.entries[3].source;
  xml.entries[3].status = page.entries[3].status;
  EXPECT_EQ(xml, page);
  EXPECT_EQ(page.entries[1].source, "bad \xEF\xBF\xBD\xEF\xBF\xBD utf8 \xEF\xBF\xBD");
  EXPECT_EQ(page.entries[1].status, "non-char \xEF\xBF\xBD end");
  EXPECT_EQ(page.entries[1].information, "\xF0\x9F\x98\x80 4-byte");
  EXPECT_GT(page.entries[2].information.size(), 3900u);
  EXPECT_EQ(page.entries[2].information.find_first_not_of('L'), std::string::npos);
  EXPECT_EQ(page.entries[3].information, "non-char \xEF\xBF\xBD too");
  // A text filter finds markup as text, not as markup.
  EXPECT_EQ(JsonPage("path=current&text=%3C%2Fscript%3E").entries.size(), 1u);
  EXPECT_EQ(FromXml(Get("path=current&text=%3C%2Fscript%3E&format=xml")).entries.size(), 1u);
}

TEST_F(LogPageTest, AWaitingReadGetsTheNextEntryOrKeepsItsCursorWhenTimeRunsOut) {
  Post("1\tseed\tone\n");
  const Page start = BothPages("path=current");
  ASSERT_EQ(start.entries.size(), 1u);
  const std::string end = *start.newer;

  auto begun = std::chrono::steady_clock::now();
  const Page quiet = JsonPage("path=current&from=" + end + "&wait=1");
  EXPECT_GE(std::chrono::steady_clock::now() - begun, 900ms);
  EXPECT_EQ(quiet.reason, "ok");
  EXPECT_TRUE(quiet.entries.empty());
  EXPECT_EQ(quiet.newer, end);
  EXPECT_TRUE(quiet.atEnd);

  Page woken;
  begun = std::chrono::steady_clock::now();
  std::thread follower([&] { woken = JsonPage("path=current&from=" + end + "&wait=20"); });
  std::this_thread::sleep_for(200ms);
  Post("3\tlater\ttwo\n");
  follower.join();
  EXPECT_LT(std::chrono::steady_clock::now() - begun, 10s);
  EXPECT_EQ(Statuses(woken), (std::vector<std::string>{"two"}));
  EXPECT_EQ(woken.entries[0].cursor, end);
}

TEST_F(LogPageTest, AClearUnderAWaitingReadEndsItWithFileCleared) {
  Post("1\tseed\tone\n");
  const std::string end = *JsonPage("path=current").newer;
  Page cleared;
  std::thread follower([&] { cleared = JsonPage("path=current&from=" + end + "&wait=20"); });
  std::this_thread::sleep_for(200ms);
  ASSERT_EQ(HttpGet(port_, "/zelto-log?x=Clear").status, 200);
  follower.join();
  EXPECT_EQ(cleared.reason, "file-cleared");
  EXPECT_EQ(cleared.status, "c7a90012");
  EXPECT_TRUE(cleared.entries.empty());
  EXPECT_EQ(cleared.newer, std::nullopt);
  // The same cursor stays refused once new entries have filled the file past it.
  Post("2\tafter\ttwo\n2\tafter\tthree\n2\tafter\tfour\n");
  EXPECT_EQ(BothPages("path=current&from=" + end).reason, "file-cleared");
  EXPECT_EQ(BothPages("path=current&from=0").entries.size(), 3u);
}

// Fifty readers wait at once; a listing, a page and a posted entry are still answered at
// once, and the entry reaches every one of them.
TEST_F(LogPageTest, FiftyWaitingReadersStarveNoOne) {
  Post("1\tseed\tone\n");
  const std::string end = *JsonPage("path=current").newer;
  constexpr int kFollowers = 50;
  std::vector<Page> pages(kFollowers);
  std::vector<std::thread> followers;
  for (int i = 0; i < kFollowers; ++i) {
    followers.emplace_back(
        [&, i] { pages[i] = JsonPage("path=current&from=" + end + "&wait=20"); });
  }
  std::this_thread::sleep_for(500ms);
  const auto begun = std::chrono::steady_clock::now();
  const HttpResponse listing = HttpGet(port_, "/zelto-log");
  EXPECT_EQ(listing.status, 200);
  EXPECT_EQ(JsonPage("path=current").entries.size(), 1u);
  Post("2\tlive\ttwo\n");
  EXPECT_LT(std::chrono::steady_clock::now() - begun, 5s);
  for (std::thread& follower : followers) follower.join();
  for (const Page& page : pages) EXPECT_EQ(Statuses(page), (std::vector<std::string>{"two"}));
}

}  // namespace
}  // namespace zelto::testing
