// zelto-host as `cmake --install` lays it out, run from a tree moved away from where it was
// installed, so that it works only if every path it needs is relative to itself.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <string>

#include "tests/e2e/command_output.h"
#include "tests/e2e/host_process.h"
#include "tests/e2e/http_client.h"
#include "tests/support/platform_root.h"
#include "tests/support/xml_document.h"

namespace zelto::testing {
namespace {

// An absolute installed path as it lies under root instead of under /.
std::filesystem::path Under(const std::filesystem::path& root, const char* installed) {
  return root / std::filesystem::path(installed).relative_path();
}

TEST(InstalledHostTest, MovedInstallTreeRunsEndToEndWithNothingFromTheBuildTree) {
  TemporaryDirectory scratch;
  const std::filesystem::path staged = scratch.Path() / "staged";
  const CommandRun install =
      RunCommand("DESTDIR='" + staged.string() +
                 "' '" ZELTO_CMAKE_COMMAND "' --install '" ZELTO_BUILD_DIR "' 2>&1");
  ASSERT_EQ(install.exit, 0) << install.output;
  const std::filesystem::path moved = scratch.Path() / "moved";
  std::filesystem::rename(staged, moved);

  TemporaryDirectory state;
  HostProcess host(Under(moved, ZELTO_INSTALLED_HOST),
                   {"--listen", "127.0.0.1:0", "--state-dir", state.Path().string()});
  ASSERT_TRUE(host.WaitUntilListening()) << host.ErrorOutput();
  // The packaged configuration is the one zelto-host writes for a state directory of its own.
  EXPECT_EQ(ReadFileBytes(Under(moved, ZELTO_INSTALLED_CONFIG)),
            ReadFileBytes(state.Path() / "config.ini"));

  // The module is loaded before the server listens; what the process has mapped by now is
  // what it found through its run paths and its default module path.
  const std::string maps = ReadFileBytes("/proc/" + std::to_string(host.Pid()) + "/maps");
  EXPECT_EQ(maps.find(ZELTO_BUILD_DIR "/"), std::string::npos) << maps;
  for (const char* library : {"zelog.so", "libzelto_platform.so"}) {
    EXPECT_NE(maps.find((Under(moved, ZELTO_INSTALLED_LIBDIR) / library).string()),
              std::string::npos)
        << library << "\n"
        << maps;
  }

  EXPECT_EQ(maps.find("libssl"), std::string::npos) << "TLS is GnuTLS's, not OpenSSL's";

  const HttpResponse posted = HttpPost(
      host.Port(), "/entries", "error\tbilling\tdatabase unreachable\nsuccess\tinstaller\tdone\n");
  EXPECT_EQ(posted.status, 200) << posted.body;
  EXPECT_EQ(posted.body, "0x00000000\n0x00000000\n");

  const HttpResponse listed = HttpGet(host.Port(), "/zelto-log");
  ASSERT_EQ(listed.status, 200);
  const XmlParse parse = ParseXml(listed.body);
  ASSERT_TRUE(parse.WellFormed) << parse.Error << "\n" << listed.body;
  const auto entries = parse.Root.ChildrenNamed("z:entry");
  ASSERT_EQ(entries.size(), 2u) << listed.body;
  EXPECT_EQ(*entries[0]->TextOf("z:source-component"), "billing");
  EXPECT_EQ(*entries[1]->TextOf("z:source-component"), "installer");

  host.Signal(SIGTERM);
  EXPECT_EQ(host.Wait(), 0) << host.ErrorOutput();
  const std::string log = ReadFileBytes(state.Path() / "root" / "Windows" / "System32" /
                                        "LogFiles" / "Zelto" / "zeerror1.log");
  EXPECT_NE(log.find("\"billing\""), std::string::npos) << log;
  EXPECT_NE(log.find("\"installer\""), std::string::npos) << log;
}

}  // namespace
}  // namespace zelto::testing
