// zelto-host and its state directory: one host per directory, and a directory it cannot
// write named with the reason.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/host_process.h"
#include "tests/e2e/http_client.h"
#include "tests/support/immutable_attribute.h"

namespace zelto::testing {
namespace {

std::vector<std::string> On(const std::filesystem::path& state) {
  return {"--listen", "127.0.0.1:0", "--state-dir", state.string()};
}

// The exit code and standard error of a start that is expected to fail.
EndedRun FailedStart(const std::filesystem::path& state) { return RunToEnd(On(state)); }

TEST(StateDirectory, ASecondHostIsRefusedWithThePidOfTheFirst) {
  TemporaryDirectory state;
  HostProcess first(On(state.Path()));
  ASSERT_TRUE(first.WaitUntilListening()) << first.ErrorOutput();
  ASSERT_EQ(HttpPost(first.Port(), "/entries", "0\tfirst\thost\n").status, 200);

  const auto [code, error] = FailedStart(state.Path());
  EXPECT_EQ(code, 1);
  EXPECT_NE(error.find("in use by another zelto-host (PID " + std::to_string(first.Pid()) + ")"),
            std::string::npos)
      << error;
  // The second start deleted nothing: the first host's entry is still listed.
  EXPECT_NE(HttpGet(first.Port(), "/zelto-log").body.find("first"), std::string::npos);

  // A host that dies holds nothing: the kernel lets go of the lock.
  first.Signal(SIGKILL);
  first.Wait();
  HostProcess next(On(state.Path()));
  EXPECT_TRUE(next.WaitUntilListening()) << next.ErrorOutput();
}

TEST(StateDirectory, ADirectoryThatCannotBeWrittenIsNamedWithTheReason) {
  TemporaryDirectory state;
  if (!Immutable::Supported(state.Path())) GTEST_SKIP() << "no immutable attribute here";
  const std::filesystem::path fresh = state.Path() / "fresh";
  std::filesystem::create_directory(fresh);
  {
    Immutable unwritable(fresh);
    const auto [code, error] = FailedStart(fresh);
    EXPECT_EQ(code, 1);
    EXPECT_NE(error.find("cannot use state directory " + fresh.string()), std::string::npos)
        << error;
    EXPECT_NE(error.find("no permission to write there"), std::string::npos) << error;
  }

  // A directory used before, whose log directory can no longer be written.
  const std::filesystem::path used = state.Path() / "used";
  {
    HostProcess host(On(used));
    ASSERT_TRUE(host.WaitUntilListening()) << host.ErrorOutput();
    host.Signal(SIGTERM);
    ASSERT_EQ(host.Wait(), 0);
  }
  const std::filesystem::path logs = used / "root" / "Windows" / "System32" / "LogFiles" / "Zelto";
  Immutable unwritable(logs);
  const auto [code, error] = FailedStart(used);
  EXPECT_EQ(code, 1);
  EXPECT_NE(error.find("cannot write log files in " + logs.string()), std::string::npos) << error;
  EXPECT_EQ(error.find("CreateInstance"), std::string::npos) << error;
}

// What a red-team pass tried: a dangling link as zeerror1.log, and zeerror2.log a link to a
// copy of /etc/passwd. Neither is written through, shown or listed.
TEST(StateDirectory, LinksInTheLogDirectoryLeadNowhere) {
  TemporaryDirectory state;
  const std::filesystem::path logs =
      state.Path() / "root" / "Windows" / "System32" / "LogFiles" / "Zelto";
  std::filesystem::create_directories(logs);
  const std::filesystem::path outside = state.Path() / "outside.log";
  const std::filesystem::path secret = state.Path() / "passwd";
  std::ofstream(secret) << "root:x:0:0:root:/root:/bin/bash\n";
  std::filesystem::create_symlink(outside, logs / "zeerror1.log");
  std::filesystem::create_symlink(secret, logs / "zeerror2.log");

  HostProcess host(On(state.Path()));
  ASSERT_TRUE(host.WaitUntilListening()) << host.ErrorOutput();
  ASSERT_EQ(HttpPost(host.Port(), "/entries", "0\tafter\tlinks\n").status, 200);
  EXPECT_NE(HttpGet(host.Port(), "/zelto-log").body.find("after"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(outside));
  EXPECT_TRUE(
      std::filesystem::is_regular_file(std::filesystem::symlink_status(logs / "zeerror3.log")));

  const std::string shown = HttpGet(host.Port(), "/zelto-log?x=Enum&path=zeerror2.log").body;
  EXPECT_EQ(shown.find("root"), std::string::npos) << shown;
  const std::string listed = HttpGet(host.Port(), "/zelto-log?x=Enum&path=*").body;
  EXPECT_NE(listed.find("zeerror3.log"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("zeerror1.log"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("zeerror2.log"), std::string::npos) << listed;
}

}  // namespace
}  // namespace zelto::testing
