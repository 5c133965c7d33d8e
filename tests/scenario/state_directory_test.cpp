// zelto-host and its state directory: one host per directory, and a directory it cannot
// write named with the reason.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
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
std::pair<std::optional<int>, std::string> FailedStart(const std::filesystem::path& state) {
  HostProcess host(On(state));
  host.CloseInput();
  const std::optional<int> code = host.Wait();
  return {code, host.ErrorOutput()};
}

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
    EXPECT_NE(error.find("cannot use state directory " + fresh.string()), std::string::npos) << error;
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

}  // namespace
}  // namespace zelto::testing
