// What the real zelto-host checks before it serves anything: the configuration file and the
// password file. Every fault stops the start with exit code 2 and one FILE:LINE: message.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/command_output.h"
#include "tests/e2e/host_process.h"

namespace zelto::testing {
namespace {

using std::filesystem::perms;

using Refusal = EndedRun;

// The bytes reach the file unchanged: binary mode keeps CR LF as given, and a std::string is
// written by its length, so a NUL byte in the middle does not cut it short. Truncation lets the
// loops below reuse one path without a short case keeping the tail of a longer one.
void WriteFile(const std::filesystem::path& path, const std::string& bytes, perms mode) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  // The temporary stream above is closed at the end of its statement, so the bytes are written
  // before the mode changes. permissions() replaces the whole mode, whatever the umask gave a new
  // file. The modes used below all keep owner write, which an ordinary user needs to open the same
  // file again for the next case.
  std::filesystem::permissions(path, mode);
}

// Each fault as LINE (0: the file as a whole) and a part of its text, in order.
using ExpectedFaults = std::vector<std::pair<int, std::string>>;

// The refusal is exit code 2 and exactly the faults expected, each "FILE:LINE: text" (or
// "FILE: text" for the file as a whole), then the line that counts them.
void ExpectFaults(const Refusal& refusal, const std::filesystem::path& file,
                  const ExpectedFaults& faults) {
  EXPECT_EQ(refusal.exit_code, 2);
  std::vector<std::string> lines;
  // Splits the output at newlines. A final newline adds no empty line, because the loop ends once
  // `at` reaches the size: "a\nb\n" gives two lines, and so does "a\nb".
  for (std::size_t at = 0; at < refusal.errors.size();) {
    const std::size_t end = refusal.errors.find('\n', at);
    // Without a further newline `end` is npos, and `end - at` is still larger than what remains;
    // substr cuts that down to the rest of the text.
    lines.push_back(refusal.errors.substr(at, end - at));
    at = end == std::string::npos ? refusal.errors.size() : end + 1;
  }
  // Fails on an extra message as well as on a missing one, and keeps lines[i] and lines.back()
  // below in range, since at least the counting line must be there. The assertion leaves only this
  // function, so a caller's loop goes on with its next case.
  ASSERT_EQ(lines.size(), faults.size() + 1) << refusal.errors;
  for (std::size_t i = 0; i < faults.size(); ++i) {
    const auto& [line, text] = faults[i];
    // Appended piece by piece: GCC 12 at -O3 takes `":" + std::to_string(line)` for an
    // overlapping copy (its bug 105329) and stops a -Werror build.
    std::string where = file.string();
    if (line != 0) where.append(":").append(std::to_string(line));
    where.append(": ");
    // The place must open the message, while the text may stand anywhere in it, so a case can
    // quote just the telling part. Message i is compared with fault i, which makes the order of
    // the messages part of the test.
    EXPECT_TRUE(lines[i].starts_with(where)) << lines[i];
    EXPECT_NE(lines[i].find(text), std::string::npos) << lines[i];
  }
  EXPECT_EQ(lines.back(), "zelto-host: not started: " + std::to_string(faults.size()) +
                              (faults.size() == 1 ? " fault in " : " faults in ") + file.string());
}

constexpr const char* kSection = "[Zelto\\Configuration\\ZELOG]\n";

struct ConfigCase {
  const char* name;
  std::string content;
  // In the order the host prints them, by rising line number. A line with a fault that is absent
  // here fails the case, because the number of messages is compared too.
  ExpectedFaults faults;
};

// Runs the host once for each faulty file and compares its whole error output, so a case also
// shows what is not reported: a key below the unknown section [Other] brings no fault of its own.
TEST(ConfigurationCheck, EveryFaultStopsTheStartWithItsLine) {
  const std::string section = kSection;
  const std::string good = section + "Log-Success = 1\n";
  const ConfigCase cases[] = {
      {"section with slashes",
       "[Zelto/Configuration/ZELOG]\nLog-Success = 1\n",
       {{1, "unknown section [Zelto/Configuration/ZELOG]; expected [Zelto\\Configuration\\ZELOG]"},
        {1, "no [Zelto\\Configuration\\ZELOG] section; expected"}}},
      {"second unknown section",
       good + "[Other]\nLog-Error = 1\n",
       {{3, "unknown section [Other]"}}},
      {"misspelt key",
       section + "Log-Sucess = 1\n",
       {{2,
         "unknown key Log-Sucess; expected Log-Success, Log-Informational, Log-Warning or "
         "Log-Error"}}},
      {"key outside any section",
       "Log-Error = 1\n" + good,
       {{1, "key Log-Error outside any section"}}},
      {"duplicate key in another case",
       good + "log-success = 0\n",
       {{3, "duplicate key Log-Success (first on line 2); expected each key once"}}},
      {"duplicate key in a repeated section",
       good + section + "Log-Success = 1\n",
       {{4, "duplicate key Log-Success (first on line 2)"}}},
      {"yes",
       section + "Log-Error = yes\n",
       {{2, "Log-Error: 'yes' is not a decimal number; expected 1 (on) or 0 (off)"}}},
      {"true", section + "Log-Error = true\n", {{2, "'true' is not a decimal number"}}},
      {"hexadecimal", section + "Log-Error = 0x1\n", {{2, "'0x1' is not a decimal number"}}},
      {"exponent", section + "Log-Error = 1e9\n", {{2, "'1e9' is not a decimal number"}}},
      {"plus sign", section + "Log-Error = +1\n", {{2, "'+1' is not a decimal number"}}},
      {"empty value", section + "Log-Error =\n", {{2, "Log-Error: no value; expected"}}},
      {"hash comment after the value",
       section + "Log-Error = 1 # on\n",
       {{2,
         "'1 # on' is not a decimal number; expected 1 (on) or 0 (off) (a comment after a "
         "value starts with ' ;')"}}},
      {"too large",
       section + "Log-Error = 4294967296\n",
       {{2, "Log-Error: 4294967296 is outside 0 to 4294967295"}}},
      {"far too large", section + "Log-Error = 99999999999999999999\n", {{2, "is outside 0 to"}}},
      {"negative", section + "Log-Error = -1\n", {{2, "-1 is outside 0 to 4294967295"}}},
      {"indented continuation",
       good + "  Log-Error = 1\n",
       {{3,
         "an indented line continues the value of Log-Success on line 2; expected each key at "
         "the start of its own line"}}},
      {"rejected lines, each of them",
       good + "no equals sign\n[unterminated\nLog-Error = 1\n= 1\n",
       {{3, "not a line of an INI file; expected [section], key = value"},
        {4, "not a line of an INI file"},
        {6, "no key before the value; expected Log-Success"}}},
      {"a line longer than the parser reads",
       good + "Log-Error = " + std::string(300, '1') + "\n",
       {{3, "a line of 312 characters; expected at most 198"}}},
      {"a NUL byte", good + std::string("Log-Error = 1\0 junk\n", 20), {{3, "holds a NUL byte"}}},
      {"zelto-host's own section, a key it does not know",
       good + "[zelto-host]\nModule-Memory-MiB = 16\nMemory = 16\n",
       {{5,
         "unknown key Memory in [zelto-host]; expected Module-Memory-MiB or "
         "Event-Poll-Microseconds"}}},
      {"zelto-host's own section, a poll that is no number of microseconds",
       good + "[zelto-host]\nEvent-Poll-Microseconds = 1000001\nevent-poll-microseconds = 50\n",
       {{4,
         "Event-Poll-Microseconds: '1000001' is not a number of microseconds; expected 0 (no "
         "poll) to 1000000"},
        {5, "duplicate key Event-Poll-Microseconds (first on line 4)"}}},
      {"zelto-host's own section, a budget that is no number of MiB",
       good + "[zelto-host]\nModule-Memory-MiB = 64k\nModule-Memory-MiB = 8\n",
       {{4, "Module-Memory-MiB: '64k' is not a number of MiB; expected 0 (no limit) to 1048576"},
        {5, "duplicate key Module-Memory-MiB (first on line 4)"}}},
      {"empty file", "", {{1, "the file is empty; expected [Zelto\\Configuration\\ZELOG] with"}}},
      {"blank lines only", "\n  \n", {{1, "the file is empty"}}},
      {"comments only", "; nothing\n# here\n", {{1, "no [Zelto\\Configuration\\ZELOG] section"}}},
      {"several faults at once",
       section + "Log-Error = on\nLog-Warning = 2x\nLog-Eror = 1\n",
       {{2, "'on' is not"}, {3, "'2x' is not"}, {4, "unknown key Log-Eror"}}},
  };
  TemporaryDirectory state;
  const std::filesystem::path config = state.Path() / "config.ini";
  for (const ConfigCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(config, c.content, perms::owner_read | perms::owner_write);
    ExpectFaults(RunToEnd({"--listen", "127.0.0.1:0", "--state-dir", state.Path().string(),
                           "--config", config.string()}),
                 config, c.faults);
  }
}

// These faults come from the command line and have no file or line, so ExpectFaults does not fit;
// the exit code and a part of the message are checked instead. Values such as 5ms and 1e6 start
// with digits and must still be refused, and 1000001 and 65 are each one past their limit.
TEST(StartChecks, HostNumbersOutOfRangeStopTheStart) {
  TemporaryDirectory state;
  const struct {
    std::vector<std::string> arguments;
    // Both ways to pass a value are reported alike, with a space: --event-poll-us=1000001 is named
    // as "--event-poll-us 1000001".
    const char* message;
  } cases[] = {
      {{"--event-poll-us", "5ms"},
       "zelto-host: --event-poll-us 5ms: expected a number of microseconds from 0 (no poll) to "
       "1000000"},
      {{"--event-poll-us=1000001"}, "--event-poll-us 1000001: expected"},
      {{"--event-poll-us", "-1"}, "--event-poll-us -1: expected"},
      {{"--web-threads", "many"},
       "--web-threads many: expected a number of threads from 0 (one per processor, 4 to 16) to "
       "1024"},
      {{"--event-threads", "65"},
       "--event-threads 65: expected a number of threads from 0 (three per four processors, 1 to "
       "16) to 64"},
      {{"--keep-alive-seconds=3601"}, "--keep-alive-seconds 3601: expected a number of seconds"},
      {{"--web-connections", "1e6"}, "--web-connections 1e6: expected a number of connections"},
      {{"--connections-per-address", "x"}, "--connections-per-address x: expected"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    std::vector<std::string> arguments = {"--listen", "127.0.0.1:0", "--state-dir",
                                          state.Path().string()};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const Refusal refusal = RunToEnd(arguments);
    EXPECT_EQ(refusal.exit_code, 2);
    EXPECT_NE(refusal.errors.find(c.message), std::string::npos) << refusal.errors;
  }
}

TEST(ConfigurationCheck, FilesThatCannotBeReadAreRefused) {
  TemporaryDirectory state;
  const struct {
    const char* name;
    // A std::string, since most of the paths are built at run time from the temporary directory.
    // The expected message is this path with `fault` directly after it, without a line number.
    std::string path;
    const char* fault;
  } cases[] = {
      {"a directory", state.Path().string(), ": is a directory; expected the configuration file"},
      {"missing", (state.Path() / "none.ini").string(), ": does not exist"},
      // Reading a process's own memory at offset 0 fails, for root too.
      {"unreadable", "/proc/self/mem", ": cannot be read ("},
      {"a link to nothing", (state.Path() / "dangling.ini").string(),
       ": is a symbolic link to nothing; expected the configuration file"},
  };
  // The table above holds only the link's path, so the link can be made here, but it has to exist
  // before the loop. The directory "gone" is never created, which leaves the link pointing at
  // nothing.
  std::filesystem::create_symlink(state.Path() / "gone" / "config.ini",
                                  state.Path() / "dangling.ini");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Refusal refusal = RunToEnd(
        {"--listen", "127.0.0.1:0", "--state-dir", state.Path().string(), "--config", c.path});
    EXPECT_EQ(refusal.exit_code, 2);
    EXPECT_TRUE(refusal.errors.starts_with(c.path + c.fault)) << refusal.errors;
  }
}

// A good file, written by hand in the forms INI files take: the start names the switches the
// module reads, and a missing default file is written with all four on.
TEST(ConfigurationCheck, AGoodStartNamesTheSwitchesInForce) {
  TemporaryDirectory state;
  const std::filesystem::path config = state.Path() / "hand.ini";
  // One file mixes a byte order mark, both line ends, a section name in lower case, both comment
  // signs and a last line without a newline. The indented Log-Success is taken because no key
  // comes before it; after a key, an indented line is refused as a continuation. 0007 is decimal
  // 7, and a value other than 0 counts as on, hence "warning on" below.
  WriteFile(config,
            "\xEF\xBB\xBF; written by hand\r\n"
            "[zelto\\configuration\\zelog]\r\n"
            "  Log-Success = 1 ; on\r\n"
            "Log-Informational=0\n"
            "\n"
            "# errors off for now\n"
            "Log-Warning = 0007\n"
            "Log-Error = 0",
            perms::owner_read | perms::owner_write);
  // Both starts share one state directory. The second passes no --config and must not pick up the
  // file above, which is why that one is called hand.ini and not config.ini, the default name.
  struct {
    std::vector<std::string> extra;
    const char* switches;
  } starts[] = {
      {{"--config", config.string()},
       "zelto-host: switches: success on, informational off, warning on, error off\n"},
      {{}, "zelto-host: switches: success on, informational on, warning on, error on\n"},
  };
  for (const auto& start : starts) {
    std::vector<std::string> arguments = {"--listen", "127.0.0.1:0", "--state-dir",
                                          state.Path().string()};
    arguments.insert(arguments.end(), start.extra.begin(), start.extra.end());
    // Declared inside the loop, so the first host is gone before the second starts in the same
    // state directory.
    HostProcess host(arguments);
    ASSERT_TRUE(host.WaitUntilListening()) << host.ErrorOutput();
    host.Signal(SIGTERM);
    EXPECT_EQ(host.Wait(), 0);
    EXPECT_NE(host.ErrorOutput().find(start.switches), std::string::npos) << host.ErrorOutput();
  }
}

struct PasswordCase {
  const char* name;
  std::string content;
  // Part of the case because the check covers the file's permissions as well as its lines.
  perms mode;
  ExpectedFaults faults;
};

// Only the form of a digest can be checked at the start, so root and ops can borrow admin's digest
// below without adding a fault.
TEST(PasswordFileCheck, EveryFaultStopsTheStartWithItsLine) {
  const std::string digest = "357eb35cbc71593e08c79ee6d1772793";  // admin:zelto-host:secret
  const std::string good = "admin:zelto-host:" + digest + "\n";
  // Mode 0600. Adding group_read gives 0640 and others_read gives 0604, the modes quoted in the
  // messages. In the last case both a mode and a line are wrong: the fault of the file as a whole
  // comes first, and the lines are still checked.
  const perms owner = perms::owner_read | perms::owner_write;
  const PasswordCase cases[] = {
      {"readable by the group",
       good,
       owner | perms::group_read,
       {{0, "readable by group or others (mode 0640); expected mode 0600: chmod 600 "}}},
      {"readable by others", good, owner | perms::others_read, {{0, "(mode 0604)"}}},
      {"another realm",
       "admin:other:" + digest + "\n",
       owner,
       {{1,
         "realm 'other'; expected user:zelto-host:<32 lower-case hex digits>, as htdigest "
         "writes"}}},
      {"upper-case digest",
       "admin:zelto-host:35D6014503075984731B537B33EB2E37\n",
       owner,
       {{1, "the digest of admin is not 32 lower-case hex digits"}}},
      {"short digest",
       "admin:zelto-host:" + digest.substr(1) + "\n",
       owner,
       {{1, "the digest of admin is not"}}},
      {"a password in the clear", "admin:zelto-host:secret\n", owner, {{1, "the digest of admin"}}},
      {"two fields", "admin:" + digest + "\n", owner, {{1, "not three fields"}}},
      {"no user", ":zelto-host:" + digest + "\n", owner, {{1, "no user name"}}},
      {"empty line between users",
       good + "\nroot:zelto-host:" + digest + "\n",
       owner,
       {{2, "an empty line"}}},
      {"user twice",
       good + "ops:zelto-host:" + digest + "\n" + good,
       owner,
       {{3, "user admin again (first on line 1); expected each user once"}}},
      {"empty file", "", owner, {{1, "the file is empty"}}},
      {"faults of both kinds",
       "admin:other:" + digest + "\n",
       owner | perms::group_read,
       {{0, "(mode 0640)"}, {1, "realm 'other'"}}},
  };
  TemporaryDirectory state;
  const std::filesystem::path passwords = state.Path() / "passwords";
  for (const PasswordCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(passwords, c.content, c.mode);
    const Refusal refusal =
        RunToEnd({"--listen", "127.0.0.1:0", "--state-dir", state.Path().string(),
                  "--password-file", passwords.string()});
    ExpectFaults(refusal, passwords, c.faults);
    // Looks for the first eight digits only, so a message that quotes the digest in a shortened
    // form fails as well.
    EXPECT_EQ(refusal.errors.find(digest.substr(0, 8)), std::string::npos) << "shows a digest";
  }
}

// A link where the default configuration goes, to a place that does not exist: the first start
// writes nothing through it and names it.
TEST(ConfigurationCheck, TheDefaultFileIsNeverWrittenThroughALink) {
  // The second directory exists and only the file in it is missing, so opening the link for
  // writing could create planted.ini. That is what gives the last check of this test its meaning.
  TemporaryDirectory state, elsewhere;
  const std::filesystem::path target = elsewhere.Path() / "planted.ini";
  std::filesystem::create_symlink(target, state.Path() / "config.ini");
  // No --config here: the host has to look for its default file, and finds the link in its place.
  const Refusal refusal =
      RunToEnd({"--listen", "127.0.0.1:0", "--state-dir", state.Path().string()});
  EXPECT_EQ(refusal.exit_code, 2);
  EXPECT_NE(refusal.errors.find("config.ini: is a symbolic link to nothing"), std::string::npos)
      << refusal.errors;
  EXPECT_FALSE(std::filesystem::exists(target));
}

// Files written on Windows end their lines with CR LF: a password file and a configuration like
// that are taken, and the password works.
TEST(StartChecks, FilesWithWindowsLineEndsAreTaken) {
  TemporaryDirectory state;
  const std::filesystem::path passwords = state.Path() / "passwords";
  const std::filesystem::path config = state.Path() / "windows.ini";
  WriteFile(passwords, "admin:zelto-host:357eb35cbc71593e08c79ee6d1772793\r\n",
            perms::owner_read | perms::owner_write);
  WriteFile(config,
            "[Zelto\\Configuration\\ZELOG]\r\nLog-Success=1\r\nLog-Informational=0\r\n"
            "Log-Warning=1\r\nLog-Error=1\r\n",
            perms::owner_read | perms::owner_write);
  HostProcess host({"--listen", "127.0.0.1:0", "--state-dir", state.Path().string(), "--config",
                    config.string(), "--password-file", passwords.string()});
  ASSERT_TRUE(host.WaitUntilListening()) << host.ErrorOutput();
  const std::string url = "http://127.0.0.1:" + std::to_string(host.Port()) + "/zelto-log";
  // The body is thrown away, so curl prints the status code alone. The 401 without credentials
  // shows that the password file is in force; otherwise the 200 below would prove nothing about
  // the password.
  EXPECT_EQ(Curl({"-o", "/dev/null", "-w", "%{http_code}", url}), "401");
  EXPECT_EQ(Curl({"-o", "/dev/null", "-w", "%{http_code}", "--digest", "-u", "admin:secret", url}),
            "200");
  host.Signal(SIGTERM);
  EXPECT_EQ(host.Wait(), 0);
  // A default configuration has all four switches on, so "off" here can only come from
  // windows.ini, with its 0 read correctly in front of the CR.
  EXPECT_NE(host.ErrorOutput().find("informational off"), std::string::npos) << host.ErrorOutput();
}

}  // namespace
}  // namespace zelto::testing
