// The file operations failing by real means: an attribute that even root cannot write past
// (immutable), and a file size limit, which is what a full disk looks like to a writer.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>

#include "host/status.h"
#include "platform/posix/platform_control.h"
#include "tests/scenario/scenario.h"
#include "tests/support/config_switches.h"
#include "tests/support/immutable_attribute.h"

namespace zelto::testing {
namespace {

// Files may grow to limit bytes while in scope; a write past it fails as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) {
    ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    const rlimit next{limit, previous_.rlim_max};
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &next), 0);
  }
  ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &previous_); }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit previous_{};
};

// The module's threads use the host until the process ends.
TestHost& ProcessHost() {
  static TestHost* host = new TestHost;
  return *host;
}

class FileFaultTest : public ::testing::Test {
 protected:
  void SetUp() override { UseAllSwitchesOn(root_); }
  void TearDown() override {
    for (const std::string& failure : scenario_.Failures()) ADD_FAILURE() << failure;
  }
  PlatformRootScope root_;
  TestHost& host_ = ProcessHost();
  Scenario scenario_{root_, host_};
};

TEST_F(FileFaultTest, AFailedDeleteKeepsTheEntriesAndLoggingGoesOn) {
  if (!Immutable::Supported(root_.Root())) GTEST_SKIP() << "no immutable attribute here";
  ASSERT_TRUE(scenario_.Start());
  scenario_.Report(3);
  scenario_.List(true);
  Immutable current(root_.LogFile(1));
  EXPECT_EQ(scenario_.Clear(), zelog::LOG_E_FAILURE);
  scenario_.List(false);
  current.Lift();
  scenario_.Report(3);
  scenario_.List(true);
  EXPECT_EQ(scenario_.Listed(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  scenario_.CheckFile();
}

// The start may fail (the file cannot be opened) or go on with the file set closed; either way
// a later start or write gets the file once the directory takes it.
TEST_F(FileFaultTest, ALogFileThatCannotBeCreatedIsCreatedOnceItCanBe) {
  if (!Immutable::Supported(root_.Root())) GTEST_SKIP() << "no immutable attribute here";
  std::filesystem::create_directories(root_.LogDirectory());
  Immutable directory(root_.LogDirectory());
  const bool started = scenario_.Start();
  const std::string firstError = scenario_.StartError();
  if (started) {
    scenario_.Report(2, Scenario::Expect::kMaybeLost);
    scenario_.List(false);
  }
  directory.Lift();
  if (!started) {
    ASSERT_TRUE(scenario_.Start())
        << "first: " << firstError << "; again: " << scenario_.StartError();
  }
  scenario_.Report(3);
  scenario_.List(true);
  scenario_.CheckFile();
  EXPECT_TRUE(std::filesystem::exists(root_.LogFile(1)));
  RecordProperty("started with the directory closed", started ? "yes" : "no");
}

struct WriteFault {
  const char* Name;
  rlim_t Room;  // bytes the file may still grow by
};

void PrintTo(const WriteFault& fault, std::ostream* out) { *out << fault.Name; }

class WriteFaultTest : public FileFaultTest, public ::testing::WithParamInterface<WriteFault> {};

// A line that does not fit is lost, but it neither glues itself to the next line nor stops
// the lines after the disk has room again.
// The loss is told once, through the host's debug output, with its count.
TEST_P(WriteFaultTest, AFullDiskLosesOnlyWhatDidNotFit) {
  ASSERT_TRUE(scenario_.Start());
  scenario_.Report(2);
  scenario_.List(true);
  const std::size_t before = std::filesystem::file_size(root_.LogFile(1));
  PlatformTakeDebugOutput(nullptr, 0);
  {
    FileSizeLimit limit(before + GetParam().Room);
    scenario_.Report(3, Scenario::Expect::kMaybeLost);
    scenario_.List(false);
  }
  scenario_.Report(2);
  scenario_.List(true);
  scenario_.CheckFile();
  char output[4096];
  PlatformTakeDebugOutput(output, sizeof output);
  const std::string told(output);
  const auto count = [&](const std::string& part) {
    std::size_t found = 0;
    for (std::size_t at = 0; (at = told.find(part, at)) != std::string::npos; at += part.size())
      ++found;
    return found;
  };
  EXPECT_EQ(count("entries are being lost"), 1u) << told;
  EXPECT_EQ(count("ZELOG: 3 entries could not be written to the log file"), 1u) << told;
}

INSTANTIATE_TEST_SUITE_P(Room, WriteFaultTest,
                         ::testing::Values(WriteFault{"NoByte", 0}, WriteFault{"PartOfALine", 20}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace zelto::testing
