// The real zelto-host, its real module and real files, over real HTTP on a free loopback port.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <cstdlib>

#include "tests/e2e/command_output.h"
#include "tests/e2e/host_process.h"
#include "tests/e2e/http_client.h"
#include "tests/support/platform_root.h"
#include "tests/support/xml_document.h"

namespace zelto::testing {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

struct ListedEntry {
  std::string source, type, status;
  std::optional<std::string> information;
};

// The response must be a well-framed, well-formed XML answer; returns its root.
XmlElement ParseAnswer(const HttpResponse& response) {
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.Header("Cache-control"), "no-cache");
  EXPECT_EQ(response.Header("Content-Type"), "text/xml");
  EXPECT_TRUE(response.chunked);
  EXPECT_TRUE(response.well_framed);
  const XmlParse parse = ParseXml(response.body);
  EXPECT_TRUE(parse.WellFormed) << parse.Error << "\n" << response.body;
  return parse.Root;
}

std::vector<ListedEntry> Entries(const XmlElement& root) {
  std::vector<ListedEntry> entries;
  for (const XmlElement* entry : root.ChildrenNamed("z:entry")) {
    const std::string* information = entry->TextOf("z:information");
    entries.push_back({*entry->TextOf("z:source-component"), *entry->TextOf("z:type"),
                       *entry->TextOf("z:status"),
                       information ? std::optional(*information) : std::nullopt});
  }
  return entries;
}

class ZeltoHostTest : public ::testing::Test {
 protected:
  void Start(std::vector<std::string> extra = {}) {
    std::vector<std::string> arguments = {"--listen", "127.0.0.1:0", "--state-dir",
                                          state_.Path().string()};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    host_ = std::make_unique<HostProcess>(arguments);
    ASSERT_TRUE(host_->WaitUntilListening()) << host_->ErrorOutput();
    port_ = host_->Port();
  }
  std::filesystem::path LogDirectory() const {
    return state_.Path() / "root" / "Windows" / "System32" / "LogFiles" / "Zelto";
  }
  std::vector<ListedEntry> List() { return Entries(ParseAnswer(HttpGet(port_, "/zelto-log"))); }

  TemporaryDirectory state_;
  std::unique_ptr<HostProcess> host_;
  int port_ = 0;
};

TEST_F(ZeltoHostTest, ReportedEntriesAreListedClearedAndListedAgain) {
  Start();
  EXPECT_NE(host_->StartLine().find(LogDirectory().string()), std::string::npos)
      << host_->StartLine();
  EXPECT_TRUE(std::filesystem::exists(state_.Path() / "config.ini"));

  // Markup characters, bytes that are not UTF-8 and a control character still give a
  // document that parses.
  const HttpResponse posted = HttpPost(port_, "/entries",
                                       "success\tinstaller\tdone\n"
                                       "1\tscheduler\tstarted\tnext run 03:00\n"
                                       "WARNING\tdisk <C:> & \"D:\"\tlow\n"
                                       "error\tdb\tbad \xFF\xFE bytes\x01\tline\n");
  EXPECT_EQ(posted.status, 200);
  EXPECT_EQ(posted.body, "0x00000000\n0x00000000\n0x00000000\n0x00000000\n");
  host_->Write("3\tstdin-source\tfrom standard input\n");
  EXPECT_EQ(host_->ReadLine(), "0x00000000");

  const std::vector<ListedEntry> listed = List();
  ASSERT_EQ(listed.size(), 5u);
  EXPECT_EQ(listed[0].source, "installer");
  EXPECT_EQ(listed[0].type, "success");
  EXPECT_EQ(listed[0].information, std::nullopt);
  EXPECT_EQ(listed[1].type, "informational");
  EXPECT_EQ(listed[1].information, "next run 03:00");
  EXPECT_EQ(listed[2].source, "disk <C:> & \"D:\"");
  EXPECT_EQ(listed[2].type, "warning");
  EXPECT_EQ(listed[3].type, "error");
  EXPECT_EQ(listed[3].status.substr(0, 4), "bad ");
  EXPECT_EQ(listed[4].source, "stdin-source");

  const XmlElement cleared = ParseAnswer(HttpGet(port_, "/zelto-log?x=Clear"));
  EXPECT_EQ(cleared.Name, "Envelope");
  ASSERT_EQ(cleared.ChildrenNamed("clear-log-reply").size(), 1u);
  EXPECT_EQ(*cleared.ChildrenNamed("clear-log-reply")[0]->TextOf("z:status"), "0");

  const XmlElement empty = ParseAnswer(HttpGet(port_, "/zelto-log"));
  EXPECT_TRUE(empty.ChildrenNamed("z:entry").empty());
  ASSERT_NE(empty.TextOf("z:status"), nullptr);
  EXPECT_EQ(*empty.TextOf("z:status"), "0xC7A90009");

  const HttpResponse enumerated = HttpGet(port_, "/zelto-log?x=Enum");
  EXPECT_EQ(enumerated.status, 200);
  EXPECT_EQ(enumerated.Header("Content-Type"), "text/xml");
  EXPECT_EQ(enumerated.Header("Cache-control"), "no-cache");
  EXPECT_TRUE(enumerated.well_framed);
  EXPECT_EQ(enumerated.body, "");

  for (const char* query : {"/zelto-log?Clear", "/zelto-log?x=&y=Clear", "/zelto-log?x=%43lear"}) {
    SCOPED_TRACE(query);
    const HttpResponse refused = HttpGet(port_, query);
    EXPECT_TRUE(refused.status == 400 || refused.status == 500) << refused.status;
    EXPECT_TRUE(refused.well_framed);
    EXPECT_EQ(refused.body, "");
  }
}

TEST_F(ZeltoHostTest, MalformedLinesAreAnsweredAndCountedAndStandardInputMayEnd) {
  Start();
  // One malformed line and nothing of the body is written; the answer names the wrong lines.
  HttpResponse posted =
      HttpPost(port_, "/entries",
               "0\tok\tfine\nnot an entry\nfatal\ta\tb\n" + "2\tso\0rce\tx\n"s + "2\tlast\tone\n");
  EXPECT_EQ(posted.status, 400);
  EXPECT_EQ(posted.Header("X-Malformed-Lines"), "3");
  EXPECT_EQ(posted.body,
            "error: line 2: expected type<TAB>source<TAB>status[<TAB>information]\n"
            "error: line 3: unknown type 'fatal': expected a number or success, informational, "
            "warning, error\n"
            "error: line 4: a NUL byte at column 5: a text cannot hold one\n");
  posted = HttpPost(port_, "/entries", "0\tok\tfine\r2\tlast\tone\r\n");
  EXPECT_EQ(posted.status, 200);
  EXPECT_EQ(posted.body, "0x00000000\n0x00000000\n");

  // Standard input: a lone CR ends a line too, a NUL is malformed, and a line too long for any
  // entry is answered as soon as it is too long, however long it goes on, and the next line
  // is read as usual.
  host_->Write("junk\n0\tcr\tone\r0\tcr\ttwo\r");
  EXPECT_EQ(host_->ReadLine(),
            "error: line 1: expected type<TAB>source<TAB>status[<TAB>information]");
  EXPECT_EQ(host_->ReadLine(), "0x00000000");
  EXPECT_EQ(host_->ReadLine(), "0x00000000");
  host_->Write("\n0\tn\0l\tx\n"s);
  EXPECT_EQ(host_->ReadLine(), "error: line 4: a NUL byte at column 4: a text cannot hold one");
  const std::string piece(1 << 20, 'x');
  for (int i = 0; i < 8; ++i) host_->Write(piece);
  EXPECT_EQ(host_->ReadLine(), "error: line 5: too long");
  host_->Write(piece + "\n1\tafter\tthe long one\n");
  EXPECT_EQ(host_->ReadLine(), "0x00000000");
  host_->CloseInput();
  // The server goes on after standard input ends.
  EXPECT_EQ(HttpPost(port_, "/entries", "1\tafter\tstdin ended\n").status, 200);
  std::vector<std::string> sources;
  for (const ListedEntry& entry : List()) sources.push_back(entry.source);
  EXPECT_EQ(sources, (std::vector<std::string>{"ok", "last", "cr", "cr", "after", "after"}));
}

// Several listings run while entries keep arriving; each one is a whole document.
TEST_F(ZeltoHostTest, ListingsStreamWholeDocumentsWhileEntriesArrive) {
  Start();
  std::string batch;
  for (int i = 0; i < 200; ++i) batch += "1\tseed\tentry " + std::to_string(i) + "\n";
  ASSERT_EQ(HttpPost(port_, "/entries", batch).status, 200);

  std::atomic<bool> stop{false};
  std::atomic<int> reported{0};
  std::thread reporter([&] {
    while (!stop.load()) {
      if (HttpPost(port_, "/entries", "2\tlive\tarriving\n").status == 200) ++reported;
    }
  });
  std::size_t previous = 0;
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    const HttpResponse response = HttpGet(port_, "/zelto-log");
    EXPECT_GT(response.chunks, 1u);
    EXPECT_LE(response.largest_chunk, 16u * 1024);
    const std::size_t count = Entries(ParseAnswer(response)).size();
    EXPECT_GE(count, previous);
    previous = count;
  }
  stop = true;
  reporter.join();
  EXPECT_EQ(List().size(), 200u + static_cast<std::size_t>(reported.load()));
}

// Fewer entries than wake the module's worker by their number: they are still queued when the
// signal comes, and only the way out puts them in the file.
TEST_F(ZeltoHostTest, SigtermStopsCleanlyWithEveryReportedEntryInTheFile) {
  Start();
  std::string batch;
  for (int i = 0; i < 20; ++i) batch += "0\tpost\tentry " + std::to_string(i) + "\n";
  ASSERT_EQ(HttpPost(port_, "/entries", batch).status, 200);
  for (int i = 0; i < 5; ++i) {
    host_->Write("3\tstdin\tentry " + std::to_string(i) + "\n");
    ASSERT_EQ(host_->ReadLine(), "0x00000000");
  }
  host_->Signal(SIGTERM);
  EXPECT_EQ(host_->Wait(), 0) << host_->ErrorOutput();

  std::string lines;
  for (const auto& file : std::filesystem::directory_iterator(LogDirectory())) {
    lines += ReadFileBytes(file.path());
  }
  std::size_t count = 0;
  for (std::size_t at = 0; (at = lines.find("\r\n", at)) != std::string::npos; at += 2) ++count;
  EXPECT_EQ(count, 25u) << lines;
}

TEST_F(ZeltoHostTest, SigintStopsCleanlyToo) {
  Start();
  host_->Signal(SIGINT);
  EXPECT_EQ(host_->Wait(), 0) << host_->ErrorOutput();
}

TEST_F(ZeltoHostTest, CrossSiteRequestsAreRefusedBeforeTheModuleSeesThem) {
  Start();
  HttpPost(port_, "/entries", "0\tkeep\tme\n");
  EXPECT_EQ(HttpGet(port_, "/zelto-log?x=Clear", {"Sec-Fetch-Site: cross-site"}).status, 403);
  EXPECT_EQ(HttpGet(port_, "/zelto-log?x=Clear", {"Origin: http://evil.example"}).status, 403);
  EXPECT_EQ(
      HttpPost(port_, "/entries", "0\tforged\tentry\n", {"Origin: http://evil.example"}).status,
      403);
  HttpConnection rebound(port_);
  rebound.Send(
      "GET /zelto-log?x=Clear HTTP/1.1\r\nHost: evil.example:80\r\nConnection: close\r\n\r\n");
  rebound.ReadToEnd();
  EXPECT_EQ(ParseHttpResponse(rebound.Received()).status, 403);
  const std::vector<ListedEntry> listed = List();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].source, "keep");
  EXPECT_EQ(HttpPost(port_, "/entries", std::string(2 << 20, 'x')).status, 413);
}

// The status curl gets with digest credentials (or none when user is empty).
int CurlStatus(int port, const std::string& user, const std::string& target,
               const std::string& data = "") {
  std::vector<std::string> words = {"-o", "/dev/null", "-w", "%{http_code}"};
  if (!user.empty()) words.insert(words.end(), {"--digest", "-u", user});
  if (!data.empty()) words.insert(words.end(), {"--data-binary", data});
  words.push_back("http://127.0.0.1:" + std::to_string(port) + target);
  return std::atoi(Curl(words).c_str());
}

TEST_F(ZeltoHostTest, APasswordFileGuardsEveryRoute) {
  const std::string passwords = (state_.Path() / "passwords").string();
  const CommandRun made = MakePasswordFile(passwords, "admin", "secret");
  ASSERT_EQ(made.exit, 0) << made.output;
  Start({"--password-file", passwords});
  EXPECT_EQ(CurlStatus(port_, "", "/zelto-log"), 401);
  EXPECT_EQ(CurlStatus(port_, "admin:wrong", "/zelto-log"), 401);
  EXPECT_EQ(CurlStatus(port_, "", "/entries", "0\tno\tcredentials"), 401);
  EXPECT_EQ(CurlStatus(port_, "admin:secret", "/entries", "0\twith\tcredentials"), 200);
  EXPECT_EQ(CurlStatus(port_, "admin:secret", "/zelto-log"), 200);
  EXPECT_EQ(CurlStatus(port_, "admin:secret", "/zelto-log?x=Enum"), 200);
}

struct FailedStart {
  const char* name;
  std::vector<std::string> arguments;  // after the program name; {port} and {state} replaced
  int exit_code;
  const char* message_part;
};

// The start-up refusals: the message says what is wrong and the exit code is not 0.
TEST(ZeltoHostStart, RefusesWhatItCannotUse) {
  TemporaryDirectory state;
  HostProcess first({"--listen", "127.0.0.1:0", "--state-dir", (state.Path() / "a").string()});
  ASSERT_TRUE(first.WaitUntilListening()) << first.ErrorOutput();
  const std::string taken = "127.0.0.1:" + std::to_string(first.Port());
  std::ofstream(state.Path() / "plain-file") << "x";
  const std::string in_use = taken + ": port " + std::to_string(first.Port()) +
                             " is in use by another program; choose another with --listen "
                             "127.0.0.1:PORT, or --listen 127.0.0.1:0 for a free one";

  const FailedStart cases[] = {
      {"port taken", {"--listen", taken}, 1, in_use.c_str()},
      {"port outside 0 to 65535",
       {"--listen", "127.0.0.1:65536"},
       2,
       "the port must be a number from 1 to 65535, or 0 for a free one"},
      {"configuration directory",
       {"--config", state.Path().string()},
       2,
       ": is a directory; expected the configuration file itself"},
      {"module directory",
       {"--module", state.Path().string()},
       1,
       " is a directory; name the module file with --module"},
      {"module that is no library",
       {"--module", (state.Path() / "plain-file").string()},
       1,
       "plain-file is not a zelto-log module: not a shared library at all"},
      {"module that is another library",
       {"--module", ZELTO_PLATFORM_LIBRARY},
       1,
       " is not a zelto-log module: a library, but it exports no DllRegisterServer"},
      {"state directory under a file",
       {"--state-dir", (state.Path() / "plain-file" / "s").string()},
       1,
       "plain-file"},
      {"missing configuration",
       {"--config", (state.Path() / "none.ini").string()},
       2,
       "none.ini: does not exist"},
      {"missing module", {"--module", (state.Path() / "none.so").string()}, 1, "none.so"},
      {"outside loopback without a password file",
       {"--listen", "0.0.0.0:0"},
       1,
       "without a password file"},
      {"missing password file",
       {"--password-file", (state.Path() / "none.digest").string()},
       2,
       "none.digest: does not exist"},
      {"bad listen address", {"--listen", "127.0.0.1"}, 2, "HOST:PORT"},
      {"unknown option", {"--colour"}, 2, "--colour"},
  };
  for (const FailedStart& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments = {"--listen", "127.0.0.1:0", "--state-dir",
                                          (state.Path() / "b").string()};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const EndedRun run = RunToEnd(arguments);
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_NE(run.errors.find(c.message_part), std::string::npos) << run.errors;
  }
}

// A type the configuration switches off is taken and never written: 0x00000000 is WriteEntry's
// status, and the answer says what became of the line, on standard input and over POST alike.
TEST(ZeltoHostEntries, LinesOfATypeSwitchedOffSaySoAndAreNotWritten) {
  TemporaryDirectory state;
  const std::filesystem::path config = state.Path() / "no-errors.ini";
  std::ofstream(config) << "[Zelto\\Configuration\\ZELOG]\nLog-Success=1\nLog-Informational=1\n"
                           "Log-Warning=1\nLog-Error=0\n";
  HostProcess host({"--listen", "127.0.0.1:0", "--state-dir", state.Path().string(), "--config",
                    config.string()});
  ASSERT_TRUE(host.WaitUntilListening()) << host.ErrorOutput();
  const HttpResponse posted =
      HttpPost(host.Port(), "/entries", "error\tbilling\tdropped\nsuccess\tbilling\tkept\n");
  EXPECT_EQ(posted.status, 200);
  EXPECT_EQ(posted.body, "0x00000000 switched off: not written\n0x00000000\n");
  EXPECT_EQ(posted.Header("X-Switched-Off-Lines"), "1");
  host.Write("3\tstdin\tdropped too\n0\tstdin\tkept too\n");
  EXPECT_EQ(host.ReadLine().value_or(""), "0x00000000 switched off: not written");
  EXPECT_EQ(host.ReadLine().value_or(""), "0x00000000");
  const std::string listing = HttpGet(host.Port(), "/zelto-log").body;
  EXPECT_EQ(listing.find("dropped"), std::string::npos) << listing;
  EXPECT_NE(listing.find("kept too"), std::string::npos) << listing;
  host.Signal(SIGTERM);
  EXPECT_EQ(host.Wait(), 0);
}

TEST(ZeltoHostStart, HelpAndVersionTellTheTruthAndExit) {
  HostProcess help({"--help"});
  std::string text;
  while (const auto line = help.ReadLine()) text += *line + "\n";
  EXPECT_EQ(help.Wait(), 0);
  for (const char* part :
       {"--listen HOST:PORT", "127.0.0.1:8080", "--state-dir DIR", "$HOME/.zelto-host",
        "--config FILE", "config.ini", "--module PATH", "--version", "POST /entries",
        "type<TAB>source<TAB>status", "the viewer", "format=json", "wait=SECONDS", "\nListening:\n",
        "\nTLS (", "\nFiles:\n", "\nLimits (", "ZELTO_DEBUG_STDERR"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part;
  }
  // Every option --help names is a real one, and the README tells of it too.
  std::ifstream readme_file(ZELTO_README);
  const std::string readme((std::istreambuf_iterator<char>(readme_file)), {});
  ASSERT_FALSE(readme.empty()) << ZELTO_README;
  const std::regex option("  (--[a-z][a-z-]+)");
  int options = 0;
  for (auto found = std::sregex_iterator(text.begin(), text.end(), option);
       found != std::sregex_iterator(); ++found, ++options) {
    const std::string name = (*found)[1];
    EXPECT_NE(readme.find("`" + name), std::string::npos) << name << " is not in the README";
    if (name == "--help" || name == "--version") continue;
    HostProcess without_value({name});
    EXPECT_EQ(without_value.Wait(), 2) << name;
    EXPECT_NE(without_value.ErrorOutput().find(name + " needs a value"), std::string::npos)
        << name << ": " << without_value.ErrorOutput();
  }
  EXPECT_GE(options, 17);
  HostProcess version({"--version"});
  EXPECT_EQ(version.ReadLine().value_or("").rfind("zelto-host ", 0), 0u);
  EXPECT_EQ(version.Wait(), 0);
}

}  // namespace
}  // namespace zelto::testing
