#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#if defined(__linux__)
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include "logstore/file_requests.h"
#include "logstore/file_set.h"
#include "logstore/pending_entry.h"
#include "tests/logstore/logging_fixture.h"
#include "tests/support/config_switches.h"

namespace zelto::testing {
namespace {

namespace fs = std::filesystem;

struct PreparedFile {
  int Number;
  std::string Content;
  int Age;  // seconds before a fixed moment; larger is older
};

struct ChoiceCase {
  const char* Name;
  std::vector<PreparedFile> Files;
  int Chosen;
  bool Recreated;  // the chosen file was deleted and made anew
};
void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.Name; }

std::vector<PreparedFile> AllTen(std::map<int, std::string> contents, std::map<int, int> ages) {
  std::vector<PreparedFile> files;
  for (int n = 1; n <= 10; ++n) {
    files.push_back({n, contents.count(n) ? contents[n] : "line " + std::to_string(n) + "\r\n",
                     ages.count(n) ? ages[n] : 100 - n});
  }
  return files;
}

const ChoiceCase kChoiceCases[] = {
    {"NoFiles", {}, 1, false},
    {"FirstThreeExist", {{1, "a", 9}, {2, "b", 8}, {3, "c", 7}}, 4, false},
    {"GapAfterThree",
     {{1, "a", 1}, {2, "b", 2}, {3, "c", 3}, {5, "e", 50}, {6, "f", 60}},
     4,
     false},
    {"AllTenWithEmptyOnes", AllTen({{2, ""}, {6, ""}}, {}), 2, false},
    {"AllTenOldestIsSeventh", AllTen({}, {{7, 500}}), 7, true},
    {"AllTenSameTime",
     AllTen({}, {{1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}, {7, 5}, {8, 5}, {9, 5}, {10, 5}}),
     1, true},
    {"OldestTiedFourthAndEighth", AllTen({}, {{4, 500}, {8, 500}}), 4, true},
    // Modified in 2041: the newest of all, not (as 32-bit seconds would have it) the oldest.
    {"AllTenThirdModifiedAfter2038", AllTen({}, {{3, -15 * 365 * 86400}}), 1, true},
};

class ChoiceTest : public LoggingTest, public ::testing::WithParamInterface<ChoiceCase> {};

// Each start takes the first free name, else the first empty file, else the oldest file (the
// lowest number among equals), which is made anew; no other file is touched.
TEST_P(ChoiceTest, StartChoosesTheFileByTheRule) {
  const ChoiceCase& c = GetParam();
  fs::create_directories(root_.LogDirectory());
  const auto moment = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const PreparedFile& file : c.Files) {
    std::ofstream(root_.LogFile(file.Number), std::ios::binary) << file.Content;
    fs::last_write_time(root_.LogFile(file.Number), moment - std::chrono::seconds(file.Age));
  }
  StartWithAllSwitchesOn();
  EXPECT_EQ(CurrentLogNumber(), c.Chosen);
  std::string chosenBefore;
  for (const PreparedFile& file : c.Files) {
    if (file.Number == c.Chosen) {
      chosenBefore = file.Content;
    } else {
      EXPECT_EQ(ReadFileBytes(root_.LogFile(file.Number)), file.Content) << file.Number;
    }
  }
  ASSERT_EQ(Write(0, "component", "new"), zelog::LOG_S_OK);
  const std::string chosenNow = CurrentFileBytes();
  const std::string kept = c.Recreated ? "" : chosenBefore;
  EXPECT_EQ(chosenNow.substr(0, kept.size()), kept);
  EXPECT_NE(chosenNow.find("\"new\"\r\n", kept.size()), std::string::npos);
  if (c.Recreated) {
    EXPECT_EQ(chosenNow.find("line "), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(PreparedDirectories, ChoiceTest, ::testing::ValuesIn(kChoiceCases),
                         [](const auto& info) { return std::string(info.param.Name); });

#if defined(__linux__)
// A link in the log directory leads nowhere: the start neither writes through it nor makes
// the file it points at.
TEST_F(LoggingTest, ALinkAmongTheLogFilesIsNeverFollowed) {
  fs::create_directories(root_.LogDirectory());
  const fs::path outside = root_.Root() / "outside.txt";
  fs::create_symlink(outside, root_.LogFile(1));  // dangling
  StartWithAllSwitchesOn();
  EXPECT_EQ(CurrentLogNumber(), 2);
  ASSERT_EQ(Write(0, "component", "new"), zelog::LOG_S_OK);
  EXPECT_NE(CurrentFileBytes().find("\"new\""), std::string::npos);
  EXPECT_FALSE(fs::exists(outside));
}

// All ten taken, a link among them: it goes first, and becomes a file of its own.
TEST_F(LoggingTest, ALinkWhereAFileIsReplacedBecomesAFile) {
  fs::create_directories(root_.LogDirectory());
  const fs::path outside = root_.Root() / "outside.txt";
  std::ofstream(outside) << "secret\n";
  fs::create_symlink(outside, root_.LogFile(1));
  for (int n = 2; n <= 10; ++n) std::ofstream(root_.LogFile(n), std::ios::binary) << "line\r\n";
  StartWithAllSwitchesOn();
  EXPECT_EQ(CurrentLogNumber(), 1);
  ASSERT_EQ(Write(0, "component", "into one"), zelog::LOG_S_OK);
  EXPECT_FALSE(fs::is_symlink(root_.LogFile(1)));
  EXPECT_NE(CurrentFileBytes().find("into one"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(outside), "secret\n");
}
#endif

TEST_F(LoggingTest, MissingLogFilesParentFailsTheStart) {
  fs::remove_all(root_.SystemDirectory() / "LogFiles");
  UseAllSwitchesOn(root_);
  zelog::LoadTypeSwitches();
  EXPECT_EQ(zelog::StartLogging(), zelog::LOG_E_FAILURE);
  EXPECT_FALSE(fs::exists(root_.LogDirectory()));
  EXPECT_EQ(zelog::StopLogging(), zelog::LOG_S_OK);
  EXPECT_EQ(host_.LiveBlocks(), 0u);
}

TEST_F(LoggingTest, ClearEmptiesTheCurrentFileUnderItsName) {
  fs::create_directories(root_.LogDirectory());
  std::ofstream(root_.LogFile(1), std::ios::binary) << "older\r\n";
  StartWithAllSwitchesOn();
  ASSERT_EQ(CurrentLogNumber(), 2);
  ASSERT_EQ(Write(0, "component", "before"), zelog::LOG_S_OK);
  ASSERT_EQ(Write(0, "component", "before"), zelog::LOG_S_OK);
  ASSERT_EQ(zelog::ClearLog(), zelog::LOG_S_OK);
  EXPECT_EQ(CurrentLogNumber(), 2);
  EXPECT_EQ(CurrentFileBytes(), "");
  EXPECT_EQ(ReadFileBytes(root_.LogFile(1)), "older\r\n");
  ASSERT_EQ(Write(0, "component", "after"), zelog::LOG_S_OK);
  std::vector<ReadBack> lines = ReadAll();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].Status, "after");
}

// A clear whose delete fails must not stop logging: the clear reports the failure, and the
// writer opens the current file again as soon as it can be opened.
TEST_F(LoggingTest, ClearWhoseDeleteFailsKeepsLoggingUnderTheSameName) {
#if defined(_WIN32)
  GTEST_SKIP()
      << "the open file cannot be swapped for a directory; the held file below fails the delete";
#endif
  StartWithAllSwitchesOn();
  ASSERT_EQ(Write(0, "component", "before"), zelog::LOG_S_OK);
  const fs::path current = root_.LogFile(CurrentLogNumber());
  ASSERT_NE(CurrentFileBytes(), "");
  // A non-empty directory in the file's place cannot be deleted as a file.
  fs::remove(current);
  fs::create_directory(current);
  std::ofstream(current / "inside") << "x";
  EXPECT_EQ(zelog::ClearLog(), zelog::LOG_E_FAILURE);
  fs::remove_all(current);
  ASSERT_EQ(Write(0, "component", "after"), zelog::LOG_S_OK);
  std::vector<ReadBack> lines = ReadAll();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].Status, "after");
}

#if defined(__linux__)
// The append-only attribute lets the file grow but not be deleted, as a file held open by
// another process behaves on Windows.
class AppendOnlyFile {
 public:
  explicit AppendOnlyFile(const fs::path& path) : path_(path) { set_ = SetFlag(true); }
  ~AppendOnlyFile() {
    if (set_) SetFlag(false);
  }
  bool IsSet() const { return set_; }

 private:
  bool SetFlag(bool on) {
    int descriptor = ::open(path_.c_str(), O_RDONLY);
    if (descriptor < 0) return false;
    int flags = 0;
    bool done = ::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_APPEND_FL) : (flags & ~FS_APPEND_FL);
    done = done && ::ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(descriptor);
    return done;
  }
  fs::path path_;
  bool set_ = false;
};
#elif defined(_WIN32)
// Held open without shared deletion, the file can grow but not be deleted, as the append-only
// attribute does on Linux.
class AppendOnlyFile {
 public:
  explicit AppendOnlyFile(const fs::path& path)
      : handle_(CreateFileA(path.string().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~AppendOnlyFile() {
    if (IsSet()) CloseHandle(handle_);
  }
  bool IsSet() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};
#endif

#if defined(__linux__) || defined(_WIN32)
TEST_F(LoggingTest, ClearWhoseDeleteFailsKeepsLoggingIntoTheOldFile) {
  StartWithAllSwitchesOn();
  ASSERT_EQ(Write(0, "component", "before"), zelog::LOG_S_OK);
  ASSERT_NE(CurrentFileBytes(), "");
  AppendOnlyFile undeletable(root_.LogFile(CurrentLogNumber()));
  if (!undeletable.IsSet()) GTEST_SKIP() << "no append-only attribute on this file system";
  EXPECT_EQ(zelog::ClearLog(), zelog::LOG_E_FAILURE);
  ASSERT_EQ(Write(0, "component", "after"), zelog::LOG_S_OK);
  std::vector<ReadBack> lines = ReadAll();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].Status, "before");
  EXPECT_EQ(lines[1].Status, "after");
  zelog::StopLogging();
}
#endif

// Fewer entries than wake the worker: only the close request's drain writes them.
TEST_F(LoggingTest, StopWritesEverythingQueuedBeforeIt) {
  StartWithAllSwitchesOn();
  for (int i = 0; i < 29; ++i) ASSERT_EQ(Write(1, "component", std::to_string(i)), zelog::LOG_S_OK);
  const fs::path current = root_.LogFile(CurrentLogNumber());
  EXPECT_EQ(zelog::StopLogging(), zelog::LOG_S_OK);
  const std::string bytes = ReadFileBytes(current);
  std::size_t lines = 0;
  for (std::size_t at = 0; (at = bytes.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  EXPECT_EQ(lines, 29u);
  EXPECT_NE(bytes.find("\"28\"\r\n"), std::string::npos);
  EXPECT_EQ(host_.LiveBlocks(), 0u);
}

// A second start, as after a start that failed further on, keeps the worker and the streams.
TEST_F(LoggingTest, SecondStartKeepsTheOpenFile) {
  StartWithAllSwitchesOn();
  ASSERT_EQ(Write(0, "component", "first"), zelog::LOG_S_OK);
  EXPECT_EQ(zelog::StartLogging(), zelog::LOG_S_OK);
  EXPECT_EQ(CurrentLogNumber(), 1);
  ASSERT_EQ(Write(0, "component", "second"), zelog::LOG_S_OK);
  std::vector<ReadBack> lines = ReadAll();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].Status, "second");
  EXPECT_FALSE(fs::exists(root_.LogFile(2)));
}

TEST_F(LoggingTest, StopWithoutAWorkerDoesNothing) {
  EXPECT_EQ(zelog::StopLogging(), zelog::LOG_S_OK);
  EXPECT_EQ(zelog::ClearLog(), zelog::LOG_E_FAILURE);
  EXPECT_EQ(host_.LiveBlocks(), 0u);
}

}  // namespace
}  // namespace zelto::testing
