// Text-mode streams: what lands on disk, what reads back, and where ftell and fseek point.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/platform_control.h"
#include "tests/support/file_bytes.h"
#include "tests/support/platform_root.h"

namespace zelto::testing {
namespace {

// Every read below runs three times: through fgetc; as the log's reader reads, holding the
// stream's lock and taking each character with _getc_nolock, which on a text stream takes them
// straight from the stream's own buffer; and the same way with that fast read switched off, so
// each character goes through getc_unlocked, as in a build without it.
enum class Reading { ByFgetc, UnderTheLock, UnderTheLockTheLongWay };

class Reader {
 public:
  Reader(FILE* file, Reading reading)
      : file_(file),
        locked_(reading != Reading::ByFgetc),
        longWay_(reading == Reading::UnderTheLockTheLongWay) {
    if (longWay_) PlatformSetGlibcFastRead(0);
    if (locked_) _lock_file(file_);
  }
  ~Reader() {
    if (locked_) _unlock_file(file_);
    if (longWay_) PlatformSetGlibcFastRead(1);
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  int Next() { return locked_ ? _getc_nolock(file_) : fgetc(file_); }
  // The rest of the stream; with lineEnds, also ftell after each line feed.
  std::string All(std::vector<long>* lineEnds = nullptr) {
    std::string text;
    for (int c; (c = Next()) != EOF;) {
      text += static_cast<char>(c);
      if (c == '\n' && lineEnds != nullptr) lineEnds->push_back(ftell(file_));
    }
    return text;
  }
  std::string Line() {
    std::string line;
    for (int c; (c = Next()) != '\n' && c != EOF;) line += static_cast<char>(c);
    return line;
  }

 private:
  FILE* file_;
  bool locked_;
  bool longWay_;
};

std::string ReadAll(FILE* file, Reading reading) { return Reader(file, reading).All(); }

class TextStreamRead : public ::testing::TestWithParam<Reading> {};
INSTANTIATE_TEST_SUITE_P(Readers, TextStreamRead,
                         ::testing::Values(Reading::ByFgetc, Reading::UnderTheLock,
                                           Reading::UnderTheLockTheLongWay),
                         [](const auto& info) {
                           switch (info.param) {
                             case Reading::ByFgetc:
                               return "ByFgetc";
                             case Reading::UnderTheLock:
                               return "UnderTheLock";
                             case Reading::UnderTheLockTheLongWay:
                               break;
                           }
                           return "UnderTheLockTheLongWay";
                         });

TEST_P(TextStreamRead, WritesLineFeedsAsCrLfAndReadsThemBack) {
  struct Case {
    const char* written;
    const char* onDisk;
    const char* readBack;
  };
  const Case cases[] = {
      {"one\ntwo\n", "one\r\ntwo\r\n", "one\ntwo\n"},
      {"\n\n", "\r\n\r\n", "\n\n"},
      {"no end", "no end", "no end"},
      {"lone\rcr\n", "lone\rcr\r\n", "lone\rcr\n"},  // a CR alone stays a CR
      {"crlf\r\n", "crlf\r\r\n", "crlf\r\n"},        // a written CR LF gains a CR
      {"end with cr\r", "end with cr\r", "end with cr\r"},
  };
  PlatformRootScope root;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    const std::string path = root.WindowsPath("stream.log");
    FILE* out = OpenTextStream(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    fprintf(out, "%s", c.written);
    fflush(out);
    EXPECT_EQ(ReadFileBytes(root.Root() / "stream.log"), c.onDisk) << "fflush must reach the file";
    fclose(out);
    FILE* in = OpenTextStream(path.c_str(), "r");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(ReadAll(in, GetParam()), c.readBack);
    fclose(in);
  }
}

TEST_P(TextStreamRead, PositionsAreOffsetsOnDisk) {
  PlatformRootScope root;
  const std::string path = root.WindowsPath("lines.log");
  FILE* out = OpenTextStream(path.c_str(), "w");
  ASSERT_NE(out, nullptr);
  const std::vector<std::string> lines = {"alpha", "", "gamma gamma"};
  std::vector<long> ends;
  for (const std::string& line : lines) {
    fprintf(out, "%s\n", line.c_str());
    fflush(out);
    ends.push_back(ftell(out));
  }
  fclose(out);
  EXPECT_EQ(ends, (std::vector<long>{7, 9, 22}));  // each line is its length + 2 on disk

  FILE* in = OpenTextStream(path.c_str(), "r");
  ASSERT_NE(in, nullptr);
  {
    Reader reader(in, GetParam());
    std::vector<long> seen;
    reader.All(&seen);
    EXPECT_EQ(seen, ends);
    // Back to the start of each line, then forwards again: the reader's cursor.
    for (std::size_t i = lines.size(); i-- > 0;) {
      const long start = i == 0 ? 0 : ends[i - 1];
      ASSERT_EQ(fseek(in, start, SEEK_SET), 0);
      EXPECT_EQ(ftell(in), start);
      EXPECT_EQ(reader.Line(), lines[i]);
      EXPECT_EQ(ftell(in), ends[i]);
    }
    ASSERT_EQ(fseek(in, 0, SEEK_END), 0);
    EXPECT_EQ(ftell(in), 22);
    EXPECT_EQ(reader.Next(), EOF);
  }
  fclose(in);
}

// Past 2 GiB and 4 GiB, after a hole: positions of 64 bits reach lines that long cannot name
// where it has 32 bits, and the reading buffer keeps them as offsets on disk.
TEST_P(TextStreamRead, SixtyFourBitPositionsPastTwoAndFourGibibytes) {
  PlatformRootScope root;
  for (const std::int64_t start : {(std::int64_t{1} << 31) + 3, (std::int64_t{1} << 32) + 5}) {
    SCOPED_TRACE(start);
    const std::filesystem::path file = root.Root() / "sparse.log";
    ASSERT_TRUE(WriteFileBytes(file, ""));
    std::filesystem::resize_file(file, static_cast<std::uintmax_t>(start));
    {
      FILE* out = OpenTextStream(root.WindowsPath("sparse.log").c_str(), "a");
      ASSERT_NE(out, nullptr);
      fprintf(out, "alpha\nbeta\n");
      fflush(out);
      EXPECT_EQ(_ftelli64(out), start + 13);
      fclose(out);
    }
    FILE* in = OpenTextStream(root.WindowsPath("sparse.log").c_str(), "r");
    ASSERT_NE(in, nullptr);
    {
      Reader reader(in, GetParam());
      ASSERT_EQ(_fseeki64(in, start, SEEK_SET), 0);
      EXPECT_EQ(_ftelli64(in), start);
      EXPECT_EQ(reader.Line(), "alpha");
      EXPECT_EQ(_ftelli64(in), start + 7);
      EXPECT_EQ(reader.Line(), "beta");
      EXPECT_EQ(reader.Next(), EOF);
      ASSERT_EQ(_fseeki64(in, -6, SEEK_END), 0);
      EXPECT_EQ(_ftelli64(in), start + 7);
      EXPECT_EQ(reader.Line(), "beta");
      ASSERT_EQ(_fseeki64(in, start - 1, SEEK_SET), 0);
      EXPECT_EQ(reader.Next(), 0);  // the hole reads as zeros
    }
    fclose(in);
    std::filesystem::remove(file);
  }
}

TEST_P(TextStreamRead, AppendsAndSeesLinesAppendedAfterEndOfFile) {
  PlatformRootScope root;
  const std::string path = root.WindowsPath("append.log");
  FILE* writer = OpenTextStream(path.c_str(), "a");
  ASSERT_NE(writer, nullptr);
  fprintf(writer, "first\n");
  fflush(writer);
  FILE* reader = OpenTextStream(path.c_str(), "r");
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(ReadAll(reader, GetParam()), "first\n");
  fclose(writer);

  writer = OpenTextStream(path.c_str(), "a");
  ASSERT_NE(writer, nullptr);
  fprintf(writer, "second\n");
  fflush(writer);
  EXPECT_EQ(ftell(writer), 15);
  // The reader had hit the end; a seek to where it stopped finds the new line.
  ASSERT_EQ(fseek(reader, 7, SEEK_SET), 0);
  EXPECT_EQ(ReadAll(reader, GetParam()), "second\n");
  fclose(reader);
  fclose(writer);
  EXPECT_EQ(ReadFileBytes(root.Root() / "append.log"), "first\r\nsecond\r\n");
}

// As the Windows C runtime reads a text-mode file: Ctrl-Z is the end of the file, what follows
// it is there again only after the stream is positioned anew, and a write takes it as a byte.
TEST_P(TextStreamRead, CtrlZReadsAsTheEndOfTheFileUntilTheNextSeek) {
  PlatformRootScope root;
  const std::string path = root.WindowsPath("ctrlz.log");
  FILE* out = OpenTextStream(path.c_str(), "w");
  ASSERT_NE(out, nullptr);
  fprintf(out,
          "before\nwith\x1A"
          "ctrlz\nafter\n");
  fclose(out);
  EXPECT_EQ(ReadFileBytes(root.Root() / "ctrlz.log"),
            "before\r\nwith\x1A"
            "ctrlz\r\nafter\r\n");

  FILE* in = OpenTextStream(path.c_str(), "r");
  ASSERT_NE(in, nullptr);
  {
    Reader reader(in, GetParam());
    EXPECT_EQ(reader.All(), "before\nwith");
    EXPECT_EQ(reader.Next(), EOF) << "the end stays until a seek";
    ASSERT_EQ(fseek(in, 13, SEEK_SET), 0);  // just past the Ctrl-Z
    EXPECT_EQ(reader.All(), "ctrlz\nafter\n");
    ASSERT_EQ(fseek(in, 0, SEEK_SET), 0);
    EXPECT_EQ(reader.Line(), "before");
  }
  fclose(in);
}

TEST_P(TextStreamRead, CrLfSplitAcrossTheReadBufferIsOneLineFeed) {
  PlatformRootScope root;
  // Every 8 bytes a CR LF pair and a lone CR; shifted by 0 to 7 bytes, one of the files has
  // each kind ending every refill of the stream's buffer, wherever those fall in the first
  // 160 KiB.
  for (int shift = 0; shift < 8; ++shift) {
    SCOPED_TRACE(shift);
    std::string disk(static_cast<std::size_t>(shift), 'a');
    std::string expected = disk;
    while (disk.size() < 160 * 1024) {
      disk += "\r\nabc\rxy";
      expected += "\nabc\rxy";
    }
    ASSERT_TRUE(WriteFileBytes(root.Root() / "big.log", disk));
    std::vector<long> lineEnds;
    for (std::size_t at = disk.find("\r\n"); at != std::string::npos;
         at = disk.find("\r\n", at + 2)) {
      lineEnds.push_back(static_cast<long>(at + 2));
    }
    FILE* in = OpenTextStream(root.WindowsPath("big.log").c_str(), "r");
    ASSERT_NE(in, nullptr);
    {
      Reader reader(in, GetParam());
      std::vector<long> seen;
      const std::string text = reader.All(&seen);
      EXPECT_TRUE(text == expected) << "the text read back differs";
      EXPECT_TRUE(seen == lineEnds) << "a line feed's position is off";
      EXPECT_EQ(ftell(in), static_cast<long>(disk.size()));
    }
    fclose(in);
  }
}

// Characters pushed back come first, the latest first, also when one of them is the character
// just read (glibc then keeps it in its own buffer and the rest in an area of its own).
TEST_P(TextStreamRead, PushedBackCharactersComeFirst) {
  struct Case {
    const char* pushed;
    const char* expected;
  };
  const Case cases[] = {
      {"", "\ncd\nef"},     {"a", "a\ncd\nef"},   {"b", "b\ncd\nef"},     {"Q", "Q\ncd\nef"},
      {"aQ", "Qa\ncd\nef"}, {"bQ", "Qb\ncd\nef"}, {"aQR", "RQa\ncd\nef"}, {"bQR", "RQb\ncd\nef"},
  };
  PlatformRootScope root;
  ASSERT_TRUE(WriteFileBytes(root.Root() / "a.log", "ab\r\ncd\r\nef"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pushed);
    FILE* in = OpenTextStream(root.WindowsPath("a.log").c_str(), "r");
    ASSERT_NE(in, nullptr);
    {
      Reader reader(in, GetParam());
      EXPECT_EQ(reader.Next(), 'a');
      EXPECT_EQ(reader.Next(), 'b');
      for (const char* p = c.pushed; *p != '\0'; ++p) EXPECT_EQ(ungetc(*p, in), *p);
      EXPECT_EQ(reader.All(), c.expected);
    }
    fclose(in);
  }
}

// Reads through fgetc and under the lock may take turns on one stream, and a second stream
// locked inside the first reads right too. The end of the file is sticky, as glibc's own is,
// until a seek.
TEST(TextStream, ReadsUnderTheLockKeepTheStreamsOwnState) {
  PlatformRootScope root;
  ASSERT_TRUE(WriteFileBytes(root.Root() / "a.log", "ab\r\ncd\r\n"));
  ASSERT_TRUE(WriteFileBytes(root.Root() / "b.log", "xy\r\n"));
  FILE* a = OpenTextStream(root.WindowsPath("a.log").c_str(), "r");
  FILE* b = OpenTextStream(root.WindowsPath("b.log").c_str(), "r");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  std::string text;
  _lock_file(a);
  text += static_cast<char>(_getc_nolock(a));
  text += static_cast<char>(fgetc(a));  // the lock is the caller's own, so fgetc may take it
  _lock_file(b);
  EXPECT_EQ(Reader(b, Reading::UnderTheLock).All(), "xy\n");
  _unlock_file(b);
  text += static_cast<char>(_getc_nolock(a));
  EXPECT_EQ(ftell(a), 4);
  for (int c; (c = _getc_nolock(a)) != EOF;) text += static_cast<char>(c);
  _unlock_file(a);
  EXPECT_EQ(text, "ab\ncd\n");
  EXPECT_NE(feof(a), 0);

  ASSERT_TRUE(WriteFileBytes(root.Root() / "a.log", "ab\r\ncd\r\nef\r\n"));
  EXPECT_EQ(Reader(a, Reading::UnderTheLock).Next(), EOF);
  ASSERT_EQ(fseek(a, 8, SEEK_SET), 0);
  EXPECT_EQ(Reader(a, Reading::UnderTheLock).All(), "ef\n");
  fclose(b);
  fclose(a);
}

TEST(TextStream, RefusesUnknownModesAndMissingDirectories) {
  PlatformRootScope root;
  for (const char* mode : {"rb", "r+", "x", ""}) {
    EXPECT_EQ(OpenTextStream(root.WindowsPath("m.log").c_str(), mode), nullptr) << mode;
  }
  EXPECT_EQ(OpenTextStream(root.WindowsPath("missing\\m.log").c_str(), "a"), nullptr);
  EXPECT_EQ(OpenTextStream(root.WindowsPath("absent.log").c_str(), "r"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(TextStream, AnOpenStreamCannotBeDeleted) {
  PlatformRootScope root;
  const std::string path = root.WindowsPath("held.log");
  FILE* out = OpenTextStream(path.c_str(), "a");
  ASSERT_NE(out, nullptr);
  FILE* in = OpenTextStream(path.c_str(), "r");
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(_unlink(path.c_str()), -1);
  EXPECT_EQ(errno, EACCES);
  fclose(out);
  EXPECT_EQ(_unlink(path.c_str()), -1) << "the reader still holds it";
  fclose(in);
  EXPECT_EQ(_unlink(path.c_str()), 0);
}

}  // namespace
}  // namespace zelto::testing
