// Text-mode streams: what lands on disk, what reads back, and where ftell and fseek point.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/platform/test_root.h"

namespace zelto::testing {
namespace {

std::string ReadAll(FILE* file) {
  std::string text;
  for (int c; (c = fgetc(file)) != EOF;) text += static_cast<char>(c);
  return text;
}

TEST(TextStream, WritesLineFeedsAsCrLfAndReadsThemBack) {
  struct Case {
    const char* written;
    const char* onDisk;
    const char* readBack;
  };
  const Case cases[] = {
      {"one\ntwo\n", "one\r\ntwo\r\n", "one\ntwo\n"},
      {"\n\n", "\r\n\r\n", "\n\n"},
      {"no end", "no end", "no end"},
      {"lone\rcr\n", "lone\rcr\r\n", "lone\rcr\n"},   // a CR alone stays a CR
      {"crlf\r\n", "crlf\r\r\n", "crlf\r\n"},          // a written CR LF gains a CR
      {"end with cr\r", "end with cr\r", "end with cr\r"},
  };
  TestRoot root;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    const std::string path = root.WindowsPath("stream.log");
    FILE* out = OpenTextStream(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    fprintf(out, "%s", c.written);
    fflush(out);
    EXPECT_EQ(ReadBytes(root.Path() / "stream.log"), c.onDisk) << "fflush must reach the file";
    fclose(out);
    FILE* in = OpenTextStream(path.c_str(), "r");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(ReadAll(in), c.readBack);
    fclose(in);
  }
}

TEST(TextStream, PositionsAreOffsetsOnDisk) {
  TestRoot root;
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
  std::vector<long> seen;
  for (int c; (c = fgetc(in)) != EOF;) {
    if (c == '\n') seen.push_back(ftell(in));
  }
  EXPECT_EQ(seen, ends);
  // Back to the start of each line, then forwards again: the reader's cursor.
  for (std::size_t i = lines.size(); i-- > 0;) {
    const long start = i == 0 ? 0 : ends[i - 1];
    ASSERT_EQ(fseek(in, start, SEEK_SET), 0);
    EXPECT_EQ(ftell(in), start);
    std::string line;
    for (int c; (c = fgetc(in)) != '\n' && c != EOF;) line += static_cast<char>(c);
    EXPECT_EQ(line, lines[i]);
    EXPECT_EQ(ftell(in), ends[i]);
  }
  ASSERT_EQ(fseek(in, 0, SEEK_END), 0);
  EXPECT_EQ(ftell(in), 22);
  fclose(in);
}

TEST(TextStream, AppendsAndSeesLinesAppendedAfterEndOfFile) {
  TestRoot root;
  const std::string path = root.WindowsPath("append.log");
  FILE* writer = OpenTextStream(path.c_str(), "a");
  ASSERT_NE(writer, nullptr);
  fprintf(writer, "first\n");
  fflush(writer);
  FILE* reader = OpenTextStream(path.c_str(), "r");
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(ReadAll(reader), "first\n");
  fclose(writer);

  writer = OpenTextStream(path.c_str(), "a");
  ASSERT_NE(writer, nullptr);
  fprintf(writer, "second\n");
  fflush(writer);
  EXPECT_EQ(ftell(writer), 15);
  // The reader had hit the end; a seek to where it stopped finds the new line.
  ASSERT_EQ(fseek(reader, 7, SEEK_SET), 0);
  EXPECT_EQ(ReadAll(reader), "second\n");
  fclose(reader);
  fclose(writer);
  EXPECT_EQ(ReadBytes(root.Path() / "append.log"), "first\r\nsecond\r\n");
}

TEST(TextStream, CrLfSplitAcrossTheReadBufferIsOneLineFeed) {
  TestRoot root;
  // CR LF pairs at every alignment around the 64 KiB buffer boundary, and a lone CR there too.
  std::string disk;
  std::string expected;
  for (int i = 0; i < 70000; ++i) {
    if (i % 7 == 0) {
      disk += "\r\n";
      expected += '\n';
    } else if (i == 65535) {
      disk += "\rx";
      expected += "\rx";
    } else {
      disk += static_cast<char>('a' + i % 26);
      expected += static_cast<char>('a' + i % 26);
    }
  }
  WriteBytes(root.Path() / "big.log", disk);
  FILE* in = OpenTextStream(root.WindowsPath("big.log").c_str(), "r");
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(ReadAll(in), expected);
  EXPECT_EQ(ftell(in), static_cast<long>(disk.size()));
  fclose(in);
}

TEST(TextStream, RefusesUnknownModesAndMissingDirectories) {
  TestRoot root;
  for (const char* mode : {"rb", "r+", "x", ""}) {
    EXPECT_EQ(OpenTextStream(root.WindowsPath("m.log").c_str(), mode), nullptr) << mode;
  }
  EXPECT_EQ(OpenTextStream(root.WindowsPath("missing\\m.log").c_str(), "a"), nullptr);
  EXPECT_EQ(OpenTextStream(root.WindowsPath("absent.log").c_str(), "r"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(TextStream, AnOpenStreamCannotBeDeleted) {
  TestRoot root;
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
