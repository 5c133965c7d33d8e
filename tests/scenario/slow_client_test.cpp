// Clients that hold connections without finishing them: slowloris headers from 100 addresses,
// and from 127.0.0.2 bodies that never come and readers that stop reading a large listing.
// Another client (127.0.0.1), and the slow clients' own address, are still answered at once, a
// body that stops is given up, one address cannot take more than its share of requests in
// progress, and listings nobody reads do not keep the host from stopping.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/host_process.h"
#include "tests/e2e/http_client.h"
#include "tests/e2e/running_host_test.h"
#include "tests/support/loopback_socket.h"
#include "tests/support/open_files.h"

namespace zelto::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kOtherAddress = 0x7F000002;  // 127.0.0.2

std::unique_ptr<LoopbackSocket> Open(int port, std::string_view first_bytes, int receive_buffer = 0,
                                     std::uint32_t address = kOtherAddress) {
  auto socket = std::make_unique<LoopbackSocket>(port, address);
  if (receive_buffer > 0) {
    ::setsockopt(socket->Descriptor(), SOL_SOCKET, SO_RCVBUF, &receive_buffer,
                 sizeof receive_buffer);
  }
  socket->Send(first_bytes);
  return socket;
}

// How long the server takes to send the status line of a small request from source (the
// system's choice of loopback address when 0), the longest of a few spread over the attack.
std::chrono::milliseconds SlowestNormalAnswer(int port, int rounds, std::uint32_t source = 0) {
  std::chrono::milliseconds slowest{0};
  for (int round = 0; round < rounds; ++round) {
    std::this_thread::sleep_for(300ms);
    const auto start = Clock::now();
    const bool post = round % 2 == 0;
    HttpConnection connection(port, source);
    connection.Send(post ? "POST /entries HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 16\r\n"
                           "Connection: close\r\n\r\n0\tnormal\tclient\n"
                         : "GET /zelto-log?x=Enum&path=* HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                           "Connection: close\r\n\r\n");
    EXPECT_TRUE(connection.ReadUntil(" 200 ", 20s)) << connection.Received();
    slowest = std::max(slowest,
                       std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start));
  }
  return slowest;
}

using SlowClients = RunningHostTest;

TEST_F(SlowClients, SlowlorisAndBodiesThatNeverComeLeaveOthersAnswered) {
  // The bodies first: 500 connections at once can overflow the listen queue of a slow (say,
  // sanitized) host, and a connection it never took is no test of what it does with them.
  constexpr std::size_t kBodies = 16;
  std::vector<std::unique_ptr<LoopbackSocket>> slow;
  for (std::size_t i = 0; i < kBodies; ++i) {
    slow.push_back(Open(port_,
                        "POST /entries HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 61\r\n\r\n"
                        "3\tbilling\tcard declin"));
  }
  // 1,500 slowloris connections from 100 addresses, 127.0.0.2 the first of them.
  ASSERT_GE(RaiseOpenFileLimit(), 1600u);
  for (std::uint32_t i = 0; i < 1500; ++i)
    slow.push_back(Open(port_, "GET /zelto-log HTTP/1.1\r\n", 0, kOtherAddress + i % 100));
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    while (!stop) {
      for (std::size_t i = kBodies; i < slow.size(); ++i) slow[i]->Send("X");
      std::this_thread::sleep_for(1s);
    }
  });
  const std::chrono::milliseconds slowest = SlowestNormalAnswer(port_, 6);
  RecordProperty("slowest normal answer ms", static_cast<int>(slowest.count()));
  EXPECT_LT(slowest, 2s);
  // The slow clients' own address is answered as soon: a body or a head still coming holds no
  // handler's turn.
  const std::chrono::milliseconds own = SlowestNormalAnswer(port_, 4, kOtherAddress);
  RecordProperty("slowest answer from the slow clients' address ms", static_cast<int>(own.count()));
  EXPECT_LT(own, 2s);

  stop = true;
  trickle.join();
  // A body that stops coming ends its connection once it has been idle for the server's
  // time-out (the keep-alive time and a second), unanswered: no answer means nothing of it was
  // taken, and none of it is logged.
  const auto waited = Clock::now();
  for (std::size_t i = 0; i < kBodies; ++i) {
    std::string received;
    while (slow[i]->Receive(&received, 20s)) {
    }
    EXPECT_EQ(received, "") << i;
  }
  EXPECT_LT(Clock::now() - waited, 10s) << "a stalled body kept its connection";
  const std::string listed = HttpGet(port_, "/zelto-log").body;
  EXPECT_EQ(listed.find("billing"), std::string::npos);
  EXPECT_NE(listed.find("normal"), std::string::npos);
}

TEST_F(SlowClients, ReadersThatStopHoldNobodyUpAndOneAddressHasItsShareOnly) {
  std::string batch;
  for (int i = 0; i < 10000; ++i)
    batch += "1\tfiller\tentry " + std::to_string(i) + " of a large listing\n";
  for (int round = 0; round < 20; ++round)
    ASSERT_EQ(HttpPost(port_, "/entries", batch).status, 200);

  const std::string listing =
      "GET /zelto-log HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  std::vector<std::unique_ptr<LoopbackSocket>> stalled;
  for (int i = 0; i < 64; ++i) stalled.push_back(Open(port_, listing, 4096));
  const std::chrono::milliseconds slowest = SlowestNormalAnswer(port_, 6);
  RecordProperty("slowest normal answer ms", static_cast<int>(slowest.count()));
  EXPECT_LT(slowest, 2s);

  // 16 requests in progress per address: the others wait for a slot up to 5 s and are then
  // turned away, while the first ones stall.
  int answered = 0;
  int refused = 0;
  for (auto& socket : stalled) {
    std::string start;
    while (start.size() < 12 && socket->Receive(&start, 8s)) {
    }
    if (start.starts_with("HTTP/1.1 200")) ++answered;
    if (start.starts_with("HTTP/1.1 503")) ++refused;
  }
  RecordProperty("stalled readers answered 200", answered);
  EXPECT_GE(answered, 16);
  EXPECT_GE(refused, 1);
  EXPECT_EQ(answered + refused, 64);

  // And the host still serves, and stops at once: the listings nobody reads have ended
  // instead of reading every line of the file for nobody.
  EXPECT_EQ(HttpPost(port_, "/entries", "0\tafter\tstalls\n").status, 200);
  const auto stopping = Clock::now();
  host_->Signal(SIGTERM);
  EXPECT_EQ(host_->Wait(30s), 0) << host_->ErrorOutput();
  RecordProperty(
      "stop ms",
      static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - stopping).count()));
}

}  // namespace
}  // namespace zelto::testing
