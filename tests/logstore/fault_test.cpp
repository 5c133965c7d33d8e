#include <functional>
#include <memory>
#include <string>

#include "logstore/file_requests.h"
#include "logstore/file_set_internal.h"
#include "logstore/line_reader.h"
#include "tests/logstore/logging_fixture.h"
#include "tests/support/wait_until.h"
#include "worker/work_queue.h"

namespace zelto::testing {
namespace {

using zelog::HOST_E_TIMEOUT;
using zelog::HOST_E_UNAVAILABLE;
using zelog::LOG_E_NO_MEMORY;
using zelog::LOG_S_OK;
using zelog::StatusCode;

struct SweepCase {
  HostSlot Slot;
  // What the operation may answer when the fault hits one of its own calls. A fault that hits
  // one of the worker's own calls instead leaves the operation's answer at success.
  StatusCode Named;
};

// Safety bound on k: every operation makes only a few calls of each slot.
constexpr unsigned kLongestSweep = 16;

class FaultSweepTest : public LoggingTest {
 protected:
  void SetUp() override {
    StartWithAllSwitchesOn();
    ASSERT_EQ(Write(0, "component", "present", "info"), LOG_S_OK);
  }

  // Fails the k-th call of the slot for k = 1, 2, ... until the operation no longer makes a
  // k-th call. Each answer is success or the named status; the log store keeps working
  // after each one, and once logging stops nothing is left allocated.
  void Sweep(const SweepCase& c, const std::function<StatusCode()>& operation) {
    SCOPED_TRACE(HostSlotName(c.Slot));
    bool namedSeen = false;
    for (unsigned k = 1; k <= kLongestSweep; ++k) {
      SCOPED_TRACE(k);
      // The worker takes the lock once more after it answers a request: the k-th call must
      // not be that one, so each round starts with the worker asleep.
      ASSERT_TRUE(WaitUntil([&] { return host_.WaitsInProgress() > 0; }));
      host_.ResetCounts();
      host_.FailCall(c.Slot, k, HOST_E_UNAVAILABLE);
      StatusCode status = operation();
      // The worker's own calls count too, so the sweep may go on a little longer than the
      // operation's calls; it ends once k passes every call made meanwhile.
      bool callsLeft = host_.CallCount(c.Slot) >= k;
      host_.Disarm();
      if (status != LOG_S_OK) {
        EXPECT_EQ(status, c.Named);
        namedSeen = true;
      }
      ASSERT_EQ(Write(0, "component", "still logging"), LOG_S_OK);
      ASSERT_FALSE(ReadAll().empty());
      if (!callsLeft) break;
    }
    EXPECT_TRUE(namedSeen || c.Named == LOG_S_OK) << "the fault never reached the operation";
    EXPECT_EQ(zelog::StopLogging(), LOG_S_OK);
    EXPECT_EQ(host_.LiveBlocks(), 0u);
  }
};

// A wait that runs out is shown with the worker held, in the concurrency tests: the worker's
// own idle waits would take the k-th wait here as often as the requester does.
struct OperationCase {
  const char* Operation;
  SweepCase Sweep;
};
void PrintTo(const OperationCase& c, std::ostream* out) {
  *out << c.Operation << HostSlotName(c.Sweep.Slot);
}

const OperationCase kOperationCases[] = {
    {"Intake", {HostSlot::Allocate, LOG_E_NO_MEMORY}},
    {"Intake", {HostSlot::AcquireLock, HOST_E_UNAVAILABLE}},
    {"Clear", {HostSlot::Allocate, LOG_E_NO_MEMORY}},
    {"Clear", {HostSlot::CreateEvent, HOST_E_UNAVAILABLE}},
    {"Clear", {HostSlot::AcquireLock, HOST_E_UNAVAILABLE}},
    {"Read", {HostSlot::Allocate, LOG_E_NO_MEMORY}},
    {"Read", {HostSlot::CreateEvent, HOST_E_UNAVAILABLE}},
    {"Read", {HostSlot::AcquireLock, HOST_E_UNAVAILABLE}},
};

class OperationFaultTest : public FaultSweepTest,
                           public ::testing::WithParamInterface<OperationCase> {};

TEST_P(OperationFaultTest, EveryFailureIsNamedAndNothingLeaks) {
  const OperationCase& c = GetParam();
  const std::string operation = c.Operation;
  auto entry = std::make_unique<zelog::LogEntry>();
  Sweep(c.Sweep, [&]() -> StatusCode {
    if (operation == "Intake") return Write(3, "component", "status", "information");
    if (operation == "Clear") return zelog::ClearLog();
    zelog::ReadCursor cursor = 0;
    std::snprintf(entry->Source, sizeof(entry->Source), "untouched");
    StatusCode status = zelog::ReadNextEntry(&cursor, entry.get());
    if (status != LOG_S_OK) {
      EXPECT_EQ(cursor, 0u);
      EXPECT_STREQ(entry->Source, "untouched");
    }
    return status;
  });
}

INSTANTIATE_TEST_SUITE_P(Operations, OperationFaultTest, ::testing::ValuesIn(kOperationCases),
                         [](const auto& info) {
                           return std::string(info.param.Operation) +
                                  HostSlotName(info.param.Sweep.Slot);
                         });

struct StopCase {
  HostSlot Slot;
  unsigned K;
};
void PrintTo(const StopCase& c, std::ostream* out) { *out << HostSlotName(c.Slot) << " " << c.K; }

class StopFaultTest : public LoggingTest, public ::testing::WithParamInterface<StopCase> {};

// The stop answers 0 whatever fails on the way, and leaves nothing allocated.
TEST_P(StopFaultTest, StopAlwaysSucceedsAndNothingLeaks) {
  const StopCase& c = GetParam();
  StartWithAllSwitchesOn();
  ASSERT_EQ(Write(0, "component", "queued"), LOG_S_OK);
  host_.FailCall(c.Slot, c.K, HOST_E_UNAVAILABLE);
  EXPECT_EQ(zelog::StopLogging(), LOG_S_OK);
  host_.Disarm();
  EXPECT_EQ(host_.LiveBlocks(), 0u);
  // A stop whose close request never ran leaves the streams open for the rest of the process;
  // the worker has ended, so the test may close them.
  for (FILE** stream : {&zelog::AppendStream, &zelog::ReadStream}) {
    if (*stream != nullptr) fclose(*stream);
    *stream = nullptr;
  }
}

std::vector<StopCase> StopCases() {
  std::vector<StopCase> cases;
  for (HostSlot slot :
       {HostSlot::Allocate, HostSlot::CreateEvent, HostSlot::AcquireLock, HostSlot::WaitEvent}) {
    for (unsigned k = 1; k <= 3; ++k) cases.push_back({slot, k});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Faults, StopFaultTest, ::testing::ValuesIn(StopCases()),
                         [](const auto& info) {
                           return std::string(HostSlotName(info.param.Slot)) +
                                  std::to_string(info.param.K);
                         });

}  // namespace
}  // namespace zelto::testing
