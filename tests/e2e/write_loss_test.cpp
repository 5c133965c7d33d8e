// A log file that cannot be written, against the real zelto-host: the answers of the entries
// that met the failed writes say that they may be missing, on POST and on standard input. The
// file size limit is what a full disk looks like to the writer (its writes fail), set on the
// running host alone.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/host_process.h"
#include "tests/e2e/http_client.h"
#include "tests/support/xml_document.h"

namespace zelto::testing {
namespace {

std::filesystem::path CurrentLogFile(const std::filesystem::path& state) {
  std::filesystem::path newest;
  for (const auto& file :
       std::filesystem::directory_iterator(state / "root/Windows/System32/LogFiles/Zelto")) {
    if (file.file_size() > 0) newest = file.path();
  }
  return newest;
}

void LimitFileSize(pid_t pid, rlim_t limit) {
  rlimit current{};
  ASSERT_EQ(::prlimit(pid, RLIMIT_FSIZE, nullptr, &current), 0);
  const rlimit next{limit, current.rlim_max};
  ASSERT_EQ(::prlimit(pid, RLIMIT_FSIZE, &next, nullptr), 0);
}

TEST(WriteLoss, AnswersOfEntriesThatMetAFailedWriteSaySoAndTheRestAreLogged) {
  TemporaryDirectory state;
  HostProcess host({"--listen", "127.0.0.1:0", "--state-dir", state.Path().string()});
  ASSERT_TRUE(host.WaitUntilListening()) << host.ErrorOutput();
  // The limit binds the host's standard error too, a file here: the log file is made larger
  // than that will ever be, so the host's reports still reach it.
  ASSERT_EQ(
      HttpPost(host.Port(), "/entries", "0\tbefore\tkept\t" + std::string(8192, 'x') + "\n").status,
      200);
  const std::filesystem::path file = CurrentLogFile(state.Path());
  ASSERT_FALSE(file.empty());

  // Not one more byte fits.
  LimitFileSize(host.Pid(), std::filesystem::file_size(file));
  const HttpResponse full = HttpPost(host.Port(), "/entries", "3\tfull\tone\n3\tfull\ttwo\n");
  EXPECT_EQ(full.status, 507) << full.body;
  EXPECT_NE(full.body.find("some or all of them are not in it"), std::string::npos) << full.body;
  EXPECT_EQ(full.body.find("0x00000000"), std::string::npos) << full.body;
  // Standard input: one answer per line still, a malformed one as before.
  host.Write("3\tfull\tthree\nnonsense\n");
  EXPECT_EQ(host.ReadLine(),
            "error: line 1: may not be in the log file: a write to it failed meanwhile");
  EXPECT_EQ(host.ReadLine(),
            "error: line 2: expected type<TAB>source<TAB>status[<TAB>information]");

  // Room again. The module's report that the run of failures ended does not say which entries
  // it counted, so the body during which it came is answered 507 too; the next ones 200.
  LimitFileSize(host.Pid(), RLIM_INFINITY);
  EXPECT_EQ(HttpPost(host.Port(), "/entries", "0\tafter\tfirst\n").status, 507);
  EXPECT_EQ(HttpPost(host.Port(), "/entries", "0\tafter\tsecond\n").status, 200);
  host.Write("0\tafter\tthird\n");
  EXPECT_EQ(host.ReadLine(), "0x00000000");

  const XmlParse listing = ParseXml(HttpGet(host.Port(), "/zelto-log").body);
  ASSERT_TRUE(listing.WellFormed) << listing.Error;
  std::vector<std::string> logged;
  for (const XmlElement* entry : listing.Root.ChildrenNamed("z:entry")) {
    logged.push_back(*entry->TextOf("z:source-component") + "/" + *entry->TextOf("z:status"));
  }
  EXPECT_EQ(logged, (std::vector<std::string>{"before/kept", "after/first", "after/second",
                                              "after/third"}));
  const std::string told = host.ErrorOutput();
  EXPECT_NE(told.find("ZELOG: cannot write to the log file; entries are being lost"),
            std::string::npos)
      << told;
  EXPECT_NE(told.find("ZELOG: 3 entries could not be written to the log file"), std::string::npos)
      << told;
}

}  // namespace
}  // namespace zelto::testing
