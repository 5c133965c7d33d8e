// zelto-host under systemd's Type=notify: READY=1 on $NOTIFY_SOCKET once it serves requests.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/e2e/host_process.h"
#include "tests/e2e/http_client.h"

namespace zelto::testing {
namespace {

TEST(ServiceNotifyTest, ReadyComesOnceTheServerAnswers) {
#if !ZELTO_HAVE_SYSTEMD
  GTEST_SKIP() << "built without libsystemd: zelto-host.service is Type=exec";
#endif
  TemporaryDirectory scratch;
  const std::string socket_path = (scratch.Path() / "notify").string();
  const int manager = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(manager, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  ASSERT_EQ(::bind(manager, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  // Each test case runs in a process of its own, so the variable reaches only this host.
  ::setenv("NOTIFY_SOCKET", socket_path.c_str(), 1);

  HostProcess host({"--listen", "127.0.0.1:0", "--state-dir", (scratch.Path() / "state").string()});
  pollfd ready{manager, POLLIN, 0};
  ASSERT_EQ(::poll(&ready, 1, 30000), 1) << host.ErrorOutput();
  char message[256] = {};
  const ssize_t got = ::recv(manager, message, sizeof message - 1, 0);
  EXPECT_EQ(std::string(message, got > 0 ? static_cast<std::size_t>(got) : 0), "READY=1");

  // The start line was printed before; by now the server must answer.
  ASSERT_TRUE(host.WaitUntilListening()) << host.ErrorOutput();
  EXPECT_EQ(HttpGet(host.Port(), "/zelto-log").status, 200);
  host.Signal(SIGTERM);
  EXPECT_EQ(host.Wait(), 0) << host.ErrorOutput();
  ::close(manager);
}

}  // namespace
}  // namespace zelto::testing
