#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/module_references.h"
#include "logstore/file_requests.h"
#include "logstore/line_reader.h"
#include "logstore/pending_entry.h"
#include "tests/logstore/logging_fixture.h"
#include "tests/support/code_page_cases.h"

namespace zelto::testing {
namespace {

std::string FormattedTime(std::uint64_t time) {
  char buffer[68] = {};
  zelog::CountedString text = {64, 65, buffer};
  zelog::TimeFormatter->Vtbl->FormatTime(zelog::TimeFormatter, &time, &text);
  return std::string(buffer, text.Length);
}

class LineFormatTest : public LoggingTest {
 protected:
  void SetUp() override { StartWithAllSwitchesOn(); }

  zelog::StatusCode Queue(zelog::EntryType type, std::uint64_t time, const std::string& source,
                          const std::string& status,
                          const std::optional<std::string>& information = std::nullopt) {
    Text s(source), t(status), i(information.value_or(""));
    return zelog::QueueEntry(type, &time, s.get(), t.get(), information ? i.get() : nullptr);
  }

  // Makes the current file hold exactly these bytes. The clear opens the streams anew, so no
  // bytes the read stream held from before can answer for the new ones.
  void HandMadeFile(const std::string& bytes) {
    ASSERT_EQ(zelog::ClearLog(), zelog::LOG_S_OK);
    std::ofstream(root_.LogFile(CurrentLogNumber()), std::ios::binary | std::ios::app) << bytes;
  }
};

TEST_F(LineFormatTest, BytesOnDiskForBothKindsOfLine) {
  const std::uint64_t time = 133'000'000'000'000'000ull;
  ASSERT_EQ(Queue(2, time, "disk, component", "status, text", "more, text"), zelog::LOG_S_OK);
  ASSERT_EQ(Queue(0, time, "component", "ok"), zelog::LOG_S_OK);
  const std::string t = FormattedTime(time);
  EXPECT_EQ(CurrentFileBytes(),
            "\"" + t + "\",\"disk, component\",\"warning\",\"status, text\",\"more, text\"\r\n" +
                "\"" + t + "\",\"component\",\"success\",\"ok\"\r\n");
}

TEST_F(LineFormatTest, LinesReadBackInOrderAndMoveTheCursorByTheirLengthOnDisk) {
  ASSERT_EQ(Write(1, "first", "one", "with information"), zelog::LOG_S_OK);
  ASSERT_EQ(Write(3, "second", "two"), zelog::LOG_S_OK);
  ASSERT_EQ(Write(7, "third", "three", "x"), zelog::LOG_S_OK);
  const std::string bytes = CurrentFileBytes();

  struct Expected {
    zelog::EntryType Type;
    const char* Source;
    const char* Status;
    const char* Information;
  };
  const Expected expected[] = {{1, "first", "one", "with information"},
                               {3, "second", "two", ""},
                               {3, "third", "three", "x"}};
  zelog::ReadCursor cursor = 0;
  // One entry for all lines: a line without information must not keep the last one's.
  auto entry = std::make_unique<zelog::LogEntry>();
  entry->Time = 0x1234;
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.Source);
    zelog::ReadCursor before = cursor;
    ASSERT_EQ(zelog::ReadNextEntry(&cursor, entry.get()), zelog::LOG_S_OK);
    EXPECT_EQ(entry->Type, e.Type);
    EXPECT_STREQ(entry->Source, e.Source);
    EXPECT_STREQ(entry->Status, e.Status);
    EXPECT_STREQ(entry->Information, e.Information);
    EXPECT_EQ(entry->Time, 0x1234u);
    EXPECT_EQ(std::string(entry->CreationTime).size(), 24u);
    EXPECT_EQ(cursor, bytes.find("\r\n", before) + 2);
  }
  EXPECT_EQ(bytes.find("\"error\"", bytes.find("third")), bytes.find("third") + 7);
  zelog::ReadCursor end = cursor;
  EXPECT_EQ(zelog::ReadNextEntry(&cursor, entry.get()), zelog::LOG_E_NO_MORE_ENTRIES);
  EXPECT_EQ(cursor, end);
}

// Lines past 2 GiB and past 4 GiB, after a hole that takes no disk: the cursor and the stream's
// positions have 64 bits, so nothing past either boundary is cut or read from the wrong place.
TEST_F(LineFormatTest, LinesPastTwoAndFourGibibytesReadBackAtTheirCursors) {
  const std::string lines =
      "\r\n\"t\",\"far\",\"error\",\"one\"\r\n\"t\",\"farther\",\"warning\",\"two\",\"info\"\r\n";
  for (const std::uint64_t start : {(1ull << 31) + 7, (1ull << 32) + 11}) {
    SCOPED_TRACE(start);
    ASSERT_EQ(zelog::ClearLog(), zelog::LOG_S_OK);
    {
      std::fstream file(root_.LogFile(CurrentLogNumber()),
                        std::ios::in | std::ios::out | std::ios::binary);
      ASSERT_TRUE(file.seekp(static_cast<std::streamoff>(start - 2)));
      ASSERT_TRUE(file.write(lines.data(), static_cast<std::streamsize>(lines.size())));
    }
    ASSERT_EQ(std::filesystem::file_size(root_.LogFile(CurrentLogNumber())),
              start - 2 + lines.size());
    auto entry = std::make_unique<zelog::LogEntry>();
    zelog::ReadCursor cursor = start;
    ASSERT_EQ(zelog::ReadNextEntry(&cursor, entry.get()), zelog::LOG_S_OK);
    EXPECT_STREQ(entry->Source, "far");
    EXPECT_EQ(cursor, start + lines.find("\r\n", 2));
    ASSERT_EQ(zelog::ReadNextEntry(&cursor, entry.get()), zelog::LOG_S_OK);
    EXPECT_STREQ(entry->Source, "farther");
    EXPECT_STREQ(entry->Information, "info");
    EXPECT_EQ(cursor, start - 2 + lines.size());
    EXPECT_EQ(zelog::ReadNextEntry(&cursor, entry.get()), zelog::LOG_E_NO_MORE_ENTRIES);
    // Inside the hole no line starts.
    zelog::ReadCursor inHole = start - 1000;
    EXPECT_EQ(zelog::ReadNextEntry(&inHole, entry.get()), zelog::LOG_E_NO_MORE_ENTRIES);
    EXPECT_EQ(inHole, start - 1000);
  }
  ASSERT_EQ(zelog::ClearLog(), zelog::LOG_S_OK);  // gives the disk back
}

TEST_F(LineFormatTest, EmptyFileHasNoEntries) {
  zelog::ReadCursor cursor = 0;
  auto entry = std::make_unique<zelog::LogEntry>();
  EXPECT_EQ(zelog::ReadNextEntry(&cursor, entry.get()), zelog::LOG_E_NO_MORE_ENTRIES);
  EXPECT_EQ(cursor, 0u);
}

struct RoundTripCase {
  std::string Name;
  std::string Source, Status, Information;
  std::string OnDisk;  // a piece of the line as written
  std::string ReadSource, ReadStatus, ReadInformation;
};

// Quotes are doubled on the way in and made single on the way out; bytes that would end the
// line or the file early become spaces, so an entry stays one line and later lines stay seen.
TEST_F(LineFormatTest, QuotesAndLineEndsInTextsRoundTrip) {
  std::vector<RoundTripCase> cases = {
      {"quotes", "say \"hi\"", "\"", "a \"quoted\" word\"", "\"say \"\"hi\"\"\",", "say \"hi\"",
       "\"", "a \"quoted\" word\""},
      {"line feeds", "two\nlines", "cr\rlf\r\n", "line1\nline2\r\nline3",
       "\"line1 line2  line3\"\r\n", "two lines", "cr lf  ", "line1 line2  line3"},
      // Text mode reads Ctrl-Z as the end of the file: left in, it would hide the next line.
      {"Ctrl-Z", "a\x1Az", "\x1A", "i\x1Aj", "\"i j\"", "a z", " ", "i j"},
      // 0xFF is a character in a Windows code page and no end of anything: kept as it is.
      {"byte 0xFF", "a\xFFz", "s\xFF", "i\xFFj", "\"i\xFFj\"", "a\xFFz", "s\xFF", "i\xFFj"},
      {"commas", "a,b", "\",\"", ",", "\"\"\",\"\"\"", "a,b", "\",\"", ","},
  };
  // Texts are scanned eight bytes at a time, then byte by byte: each byte that changes (and
  // 0xFF, which must not) at every offset from 0 to 16, inside a whole word of the scan and in
  // its tail. The source holds the byte in a whole word, the status as its last byte, the
  // information in a whole word with a tail behind it.
  for (const unsigned char special : {'"', '\r', '\n', '\x1A', '\xFF'}) {
    const auto byte = static_cast<char>(special);
    const std::string written = byte == '"' ? "\"\"" : byte == '\xFF' ? "\xFF" : " ";
    const std::string read = byte == '"' ? "\"" : byte == '\xFF' ? "\xFF" : " ";
    for (std::size_t offset = 0; offset <= 16; ++offset) {
      const auto text = [&](std::size_t length, const std::string& at) {
        std::string t = std::string("abcdefghijklmnopqrstuvwxyz").substr(0, length);
        return t.replace(offset, 1, at);
      };
      const std::size_t sourceLength = 24, statusLength = std::max<std::size_t>(8, offset + 1),
                        informationLength = offset + 9;
      cases.push_back(
          {"byte " + std::to_string(special) + " at " + std::to_string(offset),
           text(sourceLength, {byte}), text(statusLength, {byte}), text(informationLength, {byte}),
           "\",\"" + text(sourceLength, written) + "\",\"warning\",\"" +
               text(statusLength, written) + "\",\"" + text(informationLength, written) + "\"\r\n",
           text(sourceLength, read), text(statusLength, read), text(informationLength, read)});
    }
  }
  for (const RoundTripCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_EQ(zelog::ClearLog(), zelog::LOG_S_OK);
    ASSERT_EQ(Write(2, c.Source, c.Status, c.Information), zelog::LOG_S_OK);
    ASSERT_EQ(Write(2, "next", "entry"), zelog::LOG_S_OK);
    EXPECT_NE(CurrentFileBytes().find(c.OnDisk), std::string::npos) << CurrentFileBytes();
    std::vector<ReadBack> lines = ReadAll();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].Source, c.ReadSource);
    EXPECT_EQ(lines[0].Status, c.ReadStatus);
    EXPECT_EQ(lines[0].Information, c.ReadInformation);
    EXPECT_EQ(lines[1].Status, "entry");
  }
}

// The whole line, CR LF included, fits the reader's 4096-byte buffer, cut at a character
// boundary; the entries after it stay readable.
std::string Repeated(const std::string& unit, std::size_t maximumBytes) {
  std::string text;
  while (text.size() + unit.size() <= maximumBytes) text += unit;
  return text;
}

TEST_F(LineFormatTest, VeryLongInformationStillGivesAReadableLine) {
  // The longest information there is, one byte less, quotes that double on the way, and
  // three-byte characters, which a cut at a byte count would split. Each is cut after as many
  // whole units as the line has room for: one more would not fit.
  struct LongCase {
    std::string Information;
    std::size_t UnitBytes;   // in the information
    std::size_t UnitOnDisk;  // in the line
  };
  // The euro sign's bytes are one character in UTF-8; elsewhere they are one or two each.
  const bool utf8 = GetACP() == CP_UTF8;
  for (const LongCase& c :
       {LongCase{Repeated("i", 65535), 1, 1}, LongCase{Repeated("i", 65534), 1, 1},
        LongCase{Repeated("\"", 4090), 1, 2},
        LongCase{Repeated("\xE2\x82\xAC", 65535), utf8 ? 3u : 1u, utf8 ? 3u : 2u}}) {
    SCOPED_TRACE(c.Information.substr(0, 3));
    ASSERT_EQ(zelog::ClearLog(), zelog::LOG_S_OK);
    ASSERT_EQ(Write(0, "component", "long", c.Information), zelog::LOG_S_OK);
    ASSERT_EQ(Write(0, "component", "after"), zelog::LOG_S_OK);
    const std::string bytes = CurrentFileBytes();
    // The reader takes 4094 characters before the line end.
    const std::size_t lineLength = bytes.find("\r\n");
    EXPECT_LE(lineLength, 4094u);
    EXPECT_GT(lineLength + c.UnitOnDisk, 4094u) << "room for one more unit was left unused";
    std::vector<ReadBack> lines = ReadAll();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_GT(lines[0].Information.size(), 2000u);
    EXPECT_EQ(lines[0].Information.size() % c.UnitBytes, 0u) << "a character was cut";
    EXPECT_EQ(c.Information.compare(0, lines[0].Information.size(), lines[0].Information), 0);
    EXPECT_EQ(lines[1].Status, "after");
  }
}

struct HandMadeLineCase {
  const char* Name;
  std::string Line;
  zelog::EntryType Type;
  std::string Source, Status, Information;
};

// Lines from older files and other writers: case-insensitive type names, unknown names as
// errors, undoubled quotes ending a field as they always did, fields longer than the entry's.
TEST_F(LineFormatTest, HandMadeLinesParse) {
  const HandMadeLineCase cases[] = {
      {"upper-case type", "\"t\",\"s\",\"WARNING\",\"st\"\r\n", 2, "s", "st", ""},
      {"mixed-case type", "\"t\",\"s\",\"Informational\",\"st\",\"i\"\r\n", 1, "s", "st", "i"},
      {"unknown type", "\"t\",\"s\",\"bogus\",\"st\"\r\n", 3, "s", "st", ""},
      {"undoubled quote in status", "\"t\",\"s\",\"success\",\"sta\"tus\"\r\n", 0, "s", "sta", "s"},
      {"long source", "\"t\",\"" + std::string(100, 'a') + "\",\"error\",\"st\"\r\n", 3,
       std::string(63, 'a'), "st", ""},
      {"few fields", "\"t\",\"s\"\r\n", 3, "s", "", ""},
      {"empty line", "\r\n", 3, "", "", ""},
      {"no line end at the end of the file", "\"t\",\"s\",\"success\",\"st\"", 0, "s", "st", ""},
  };
  for (const HandMadeLineCase& c : cases) {
    SCOPED_TRACE(c.Name);
    HandMadeFile(c.Line);
    zelog::ReadCursor cursor = 0;
    auto entry = std::make_unique<zelog::LogEntry>();
    ASSERT_EQ(zelog::ReadNextEntry(&cursor, entry.get()), zelog::LOG_S_OK);
    EXPECT_EQ(entry->Type, c.Type);
    EXPECT_EQ(entry->Source, c.Source);
    EXPECT_EQ(entry->Status, c.Status);
    EXPECT_EQ(entry->Information, c.Information);
    EXPECT_EQ(zelog::ReadNextEntry(&cursor, entry.get()), zelog::LOG_E_NO_MORE_ENTRIES);
  }
}

// A field longer than the entry's is cut at a character boundary of the code page: the
// entry's source holds 63 bytes.
TEST_F(LineFormatTest, LongFieldsReadBackCutAtACharacterBoundary) {
  struct Case {
    const char* Name;
    std::string Source, ReadSource;
  };
  const std::vector<Case> cases = CasesForThisCodePage<Case>({
      {CP_UTF8,
       {{"two-byte character across the end", std::string(62, 'a') + "\xC3\xA9",
         std::string(62, 'a')}}},
      {1252,
       {{"every byte is a character", std::string(62, 'a') + "\xC3\xA9",
         std::string(62, 'a') + "\xC3"},
        {"bytes that would be UTF-8 continuation bytes", std::string(61, 'a') + "\xB0\xB0\xB0",
         std::string(61, 'a') + "\xB0\xB0"}}},
      {932,
       {{"double-byte character across the end", std::string(62, 'a') + "\x93\xFA",
         std::string(62, 'a')},
        {"pairs of 0x81, a lead and a trail byte alike", std::string(61, 'a') + "\x81\x81\x81\x81",
         std::string(61, 'a') + "\x81\x81"}}},
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    HandMadeFile("\"t\",\"" + c.Source + "\",\"error\",\"st\"\r\n");
    zelog::ReadCursor cursor = 0;
    auto entry = std::make_unique<zelog::LogEntry>();
    ASSERT_EQ(zelog::ReadNextEntry(&cursor, entry.get()), zelog::LOG_S_OK);
    EXPECT_EQ(entry->Source, c.ReadSource);
    EXPECT_STREQ(entry->Status, "st");
  }
}

// A line holds at most 4094 characters before its line end; a longer one fails and the cursor
// stays, so a listing ends there.
TEST_F(LineFormatTest, ReaderLineLimit) {
  struct LimitCase {
    std::size_t Characters;
    zelog::StatusCode Status;
  };
  for (const LimitCase& c :
       {LimitCase{4094, zelog::LOG_S_OK}, LimitCase{4095, zelog::LOG_E_FAILURE},
        LimitCase{5000, zelog::LOG_E_FAILURE}}) {
    SCOPED_TRACE(c.Characters);
// GCC 12 at -O2 and above sees an overlapping copy in libstdc++'s operator+ of a literal and a
// temporary string that cannot happen (its bug 105329); the warning is wrong only here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
    const std::string line = "\"" + std::string(c.Characters - 2, 'x') + "\"\r\n";
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    HandMadeFile(line + "\"t\",\"s\",\"error\",\"after\"\r\n");
    zelog::ReadCursor cursor = 0;
    auto entry = std::make_unique<zelog::LogEntry>();
    std::snprintf(entry->Status, sizeof(entry->Status), "untouched");
    EXPECT_EQ(zelog::ReadNextEntry(&cursor, entry.get()), c.Status);
    if (c.Status == zelog::LOG_S_OK) {
      EXPECT_EQ(cursor, line.size());
      EXPECT_EQ(std::string(entry->CreationTime), std::string(31, 'x'));
      ASSERT_EQ(zelog::ReadNextEntry(&cursor, entry.get()), zelog::LOG_S_OK);
      EXPECT_STREQ(entry->Status, "after");
    } else {
      EXPECT_EQ(cursor, 0u);
      EXPECT_STREQ(entry->Status, "untouched");
    }
  }
}

}  // namespace
}  // namespace zelto::testing
