#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "logstore/file_requests.h"
#include "logstore/line_reader.h"
#include "tests/logstore/logging_fixture.h"
#include "tests/support/starting_line.h"
#include "tests/support/worker_gate.h"
#include "worker/work_queue.h"

namespace zelto::testing {
namespace {

// Many writers at once: every entry reaches the file once, whole, and each writer's entries
// keep their order.
TEST_F(LoggingTest, SixteenThreadsOfTenThousandEntries) {
  constexpr int kThreads = 16;
  constexpr int kEntries = 10'000;
  StartWithAllSwitchesOn();
  StartingLine start(kThreads);
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&, t] {
      start.ArriveAndWait();
      const std::string source = "writer-" + std::to_string(t);
      for (int i = 0; i < kEntries; ++i) {
        ASSERT_EQ(Write(static_cast<zelog::EntryType>(i % 4), source, std::to_string(i),
                        "entry " + std::to_string(i) + " of " + source),
                  zelog::LOG_S_OK);
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  // The stop waits a bounded time for its close; under a sanitizer the queue may take longer.
  WaitUntilWritten();
  const int number = CurrentLogNumber();
  ASSERT_EQ(zelog::StopLogging(), zelog::LOG_S_OK);
  const std::string bytes = ReadFileBytes(root_.LogFile(number));

  std::vector<int> next(kThreads, 0);
  std::size_t lines = 0;
  const std::string types[] = {"success", "informational", "warning", "error"};
  for (std::size_t at = 0; at < bytes.size(); ++lines) {
    std::size_t end = bytes.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << "torn last line";
    const std::string line = bytes.substr(at, end - at);
    at = end + 2;
    // "<time>","writer-<t>","<type>","<i>","entry <i> of writer-<t>"
    std::size_t sourceStart = line.find("\",\"writer-");
    ASSERT_NE(sourceStart, std::string::npos) << line;
    int t = std::stoi(line.substr(sourceStart + 10));
    ASSERT_GE(t, 0);
    ASSERT_LT(t, kThreads);
    const int i = next[t]++;
    const std::string source = "writer-" + std::to_string(t);
    ASSERT_EQ(line.substr(sourceStart), "\",\"" + source + "\",\"" + types[i % 4] + "\",\"" +
                                            std::to_string(i) + "\",\"entry " + std::to_string(i) +
                                            " of " + source + "\"")
        << "line " << lines;
  }
  EXPECT_EQ(lines, static_cast<std::size_t>(kThreads * kEntries));
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kEntries) << t;
  EXPECT_EQ(host_.LiveBlocks(), 0u);
}

// A request whose wait runs out while the worker is still busy: the caller goes on at once (and
// may free its entry), the late routine writes only into the request's own storage, and the
// block is freed once both are done with it.
TEST_F(LoggingTest, RequestsThatOutliveTheirWait) {
  StartWithAllSwitchesOn();
  ASSERT_EQ(Write(0, "component", "present"), zelog::LOG_S_OK);
  auto entry = std::make_unique<zelog::LogEntry>();
  std::snprintf(entry->Status, sizeof(entry->Status), "untouched");
  zelog::ReadCursor cursor = 0;
  struct Case {
    const char* Name;
    std::function<zelog::StatusCode()> Request;
  };
  const Case cases[] = {
      {"read", [&] { return zelog::ReadNextEntry(&cursor, entry.get()); }},
      {"clear", [] { return zelog::ClearLog(); }},
  };
  // The gates outlive the loop: the worker may still be on its way out of one.
  WorkerGate gates[std::size(cases)];
  for (std::size_t index = 0; index < std::size(cases); ++index) {
    const Case& c = cases[index];
    WorkerGate& gate = gates[index];
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(gate.HoldTheWorker());
    // The worker is held, so the next wait is the requester's own.
    host_.FailCall(HostSlot::WaitEvent, 1, zelog::HOST_E_TIMEOUT);
    EXPECT_EQ(c.Request(), zelog::HOST_E_TIMEOUT);
    host_.Disarm();
    gate.Open();
  }
  EXPECT_EQ(cursor, 0u);
  EXPECT_STREQ(entry->Status, "untouched");
  entry.reset();
  // The late clear still ran.
  EXPECT_EQ(CurrentFileBytes(), "");
  // The stop's close request runs after the late requests, so all are done when it returns.
  EXPECT_EQ(zelog::StopLogging(), zelog::LOG_S_OK);
  EXPECT_EQ(host_.LiveBlocks(), 0u);
}

}  // namespace
}  // namespace zelto::testing
