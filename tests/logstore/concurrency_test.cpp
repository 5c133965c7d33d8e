#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "logstore/file_set.h"
#include "logstore/line_reader.h"
#include "tests/logstore/logging_fixture.h"
#include "worker/work_queue.h"

namespace zelto::testing {
namespace {

// Many writers at once: every entry reaches the file once, whole, and each writer's entries
// keep their order.
TEST_F(LoggingTest, SixteenThreadsOfTenThousandEntries) {
  constexpr int kThreads = 16;
  constexpr int kEntries = 10'000;
  StartWithAllSwitchesOn();
  std::latch start(kThreads);
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&, t] {
      start.arrive_and_wait();
      const std::string source = "writer-" + std::to_string(t);
      for (int i = 0; i < kEntries; ++i) {
        ASSERT_EQ(Write(static_cast<zelog::EntryType>(i % 4), source, std::to_string(i),
                        "entry " + std::to_string(i) + " of " + source),
                  zelog::LOG_S_OK);
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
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
                                            std::to_string(i) + "\",\"entry " +
                                            std::to_string(i) + " of " + source + "\"")
        << "line " << lines;
  }
  EXPECT_EQ(lines, static_cast<std::size_t>(kThreads * kEntries));
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kEntries) << t;
  EXPECT_EQ(host_.LiveBlocks(), 0u);
}

struct Gate {
  std::latch Entered{1};
  std::latch Open{1};
};

void HoldWorker(void* data) {
  Gate* gate = static_cast<Gate*>(data);
  gate->Entered.count_down();
  gate->Open.wait();
}

// A read whose wait runs out while the worker is still busy: the caller may free its entry at
// once, since the late read writes only into the request's own storage.
TEST_F(LoggingTest, ReadThatOutlivesItsWaitWritesNothingTheCallerFreed) {
  StartWithAllSwitchesOn();
  ASSERT_EQ(Write(0, "component", "present"), zelog::LOG_S_OK);
  Gate gate;
  ASSERT_EQ(zelog::PostWork(1, HoldWorker, &gate), zelog::LOG_S_OK);
  gate.Entered.wait();
  // The worker is held, so the next wait is the reader's own.
  host_.FailCall(HostSlot::WaitEvent, 1, zelog::HOST_E_TIMEOUT);
  auto entry = std::make_unique<zelog::LogEntry>();
  std::snprintf(entry->Status, sizeof(entry->Status), "untouched");
  zelog::ReadCursor cursor = 0;
  EXPECT_EQ(zelog::ReadNextEntry(&cursor, entry.get()), zelog::HOST_E_TIMEOUT);
  host_.Disarm();
  EXPECT_EQ(cursor, 0u);
  EXPECT_STREQ(entry->Status, "untouched");
  entry.reset();
  gate.Open.count_down();
  // The stop's close request runs after the late read, so both are done when it returns.
  EXPECT_EQ(zelog::StopLogging(), zelog::LOG_S_OK);
  EXPECT_EQ(host_.LiveBlocks(), 0u);
}

}  // namespace
}  // namespace zelto::testing
