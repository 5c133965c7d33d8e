// zelto-host's own lines at their priorities: prefixed as sd-daemon(3) says where the stream
// goes to the journal, plain elsewhere, and the module's traces only where asked for.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/host_process.h"

namespace zelto::testing {
namespace {

// Runs the built zelto-host through a shell that first sets the environment: JOURNAL_STREAM
// as systemd sets it for a stream connected to the journal (here standard error, a file),
// when journal is true.
HostProcess StartedThroughShell(const std::vector<std::string>& arguments, bool journal,
                                const std::string& more_environment = "") {
  std::string command;
  if (journal)
    command += "JOURNAL_STREAM=$(stat -L -c %d:%i /proc/self/fd/2) && export JOURNAL_STREAM && ";
  command += more_environment + " exec '" + BuiltHostProgram().string() + "'";
  for (const std::string& argument : arguments) command += " '" + argument + "'";
  return HostProcess("/bin/sh", {"-c", command});
}

std::vector<std::string> StartArguments(const TemporaryDirectory& state) {
  return {"--listen", "127.0.0.1:0", "--state-dir", state.Path().string()};
}

TEST(HostMessages, ToTheJournalEachLineCarriesItsPriority) {
  TemporaryDirectory state;
  {
    HostProcess host = StartedThroughShell(StartArguments(state), true);
    ASSERT_TRUE(host.WaitUntilListening()) << host.ErrorOutput();
    host.CloseInput();  // as a service's, which is empty
    for (int tries = 0; tries < 500 && host.ErrorOutput().find("input ended") == std::string::npos;
         ++tries)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    host.Signal(SIGTERM);
    ASSERT_EQ(host.Wait(), 0) << host.ErrorOutput();
    const std::string errors = host.ErrorOutput();
    EXPECT_NE(errors.find("<7>ZELOG::DLL_PROCESS_ATTACH called\n"), std::string::npos) << errors;
    EXPECT_NE(errors.find("<6>zelto-host: switches: "), std::string::npos) << errors;
    EXPECT_NE(errors.find("<6>zelto-host: SIGTERM received"), std::string::npos) << errors;
    EXPECT_NE(errors.find("<7>zelto-host: standard input ended"), std::string::npos) << errors;
    for (std::size_t line = 0; line < errors.size(); line = errors.find('\n', line) + 1) {
      EXPECT_EQ(errors[line], '<') << "a line without its priority: " << errors.substr(line);
    }
  }
  // A refused start: every fault at priority 3, which `journalctl -p err` shows.
  const std::filesystem::path config = state.Path() / "config.ini";
  std::ofstream(config) << "[Zelto\\Configuration\\ZELOG]\nLog-Sucess=1\n";
  HostProcess refused = StartedThroughShell(StartArguments(state), true);
  EXPECT_EQ(refused.Wait(), 2);
  const std::string errors = refused.ErrorOutput();
  EXPECT_NE(errors.find("<3>" + config.string() + ":2: unknown key Log-Sucess"), std::string::npos)
      << errors;
  EXPECT_NE(errors.find("<3>zelto-host: not started: "), std::string::npos) << errors;
}

TEST(HostMessages, OnATerminalTheLinesArePlainAndTracesOnlyWhenAskedFor) {
  for (const bool asked : {false, true}) {
    SCOPED_TRACE(asked ? "ZELTO_DEBUG_STDERR=1" : "plain");
    TemporaryDirectory state;
    HostProcess host =
        StartedThroughShell(StartArguments(state), false, asked ? "ZELTO_DEBUG_STDERR=1" : "");
    ASSERT_TRUE(host.WaitUntilListening()) << host.ErrorOutput();
    EXPECT_TRUE(host.StartLine().starts_with("zelto-host: listening on http://127.0.0.1:"))
        << host.StartLine();
    EXPECT_NE(host.StartLine().find("/ (the viewer; the API: GET http://"), std::string::npos)
        << host.StartLine();
    host.Signal(SIGTERM);
    ASSERT_EQ(host.Wait(), 0) << host.ErrorOutput();
    const std::string errors = host.ErrorOutput();
    EXPECT_TRUE(
        errors.starts_with(asked ? "ZELOG::DLL_PROCESS_ATTACH called\n" : "zelto-host: switches: "))
        << errors;
    EXPECT_EQ(errors.find('<'), std::string::npos) << errors;
  }
}

}  // namespace
}  // namespace zelto::testing
