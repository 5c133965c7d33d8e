// Every failure of the host in start-up, posting and stop, swept over the k-th call: the status
// that comes back, no block or handle left behind, and no hang.
#include <string>
#include <vector>

#include "tests/worker/worker_fixture.h"

namespace zelto::testing {
namespace {

using zelog::HOST_E_UNAVAILABLE;
using zelog::IsFailure;
using zelog::LOG_E_FAILURE;
using zelog::LOG_E_NO_MEMORY;
using zelog::LOG_S_OK;
using zelog::StatusCode;

enum class Phase { StartUp, Posting, Stop };

struct FaultCase {
  Phase phase;
  HostSlot slot;
  unsigned k;
};

const char* PhaseName(Phase phase) {
  switch (phase) {
    case Phase::StartUp:
      return "StartUp";
    case Phase::Posting:
      return "Posting";
    case Phase::Stop:
      return "Stop";
  }
  return "?";
}

std::vector<FaultCase> AllCases() {
  const std::vector<HostSlot> slots = {
      HostSlot::Allocate,     HostSlot::CreateEvent, HostSlot::CreateLock, HostSlot::AcquireLock,
      HostSlot::CreateThread, HostSlot::WaitEvent,   HostSlot::WaitThread};
  std::vector<FaultCase> cases;
  for (Phase phase : {Phase::StartUp, Phase::Posting, Phase::Stop}) {
    for (HostSlot slot : slots) {
      for (unsigned k = 1; k <= 3; ++k) cases.push_back({phase, slot, k});
    }
  }
  return cases;
}

// Only the starting thread calls these during start-up, so the k-th call is always its own.
bool OnlyTheStarterCalls(HostSlot slot) {
  return slot == HostSlot::Allocate || slot == HostSlot::CreateEvent ||
         slot == HostSlot::CreateLock || slot == HostSlot::CreateThread;
}

class FaultSweepTest : public WorkerTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultSweepTest, TheFailureGivesItsStatusAndLeavesNothing) {
  const FaultCase& fault = GetParam();
  RunLog log;

  if (fault.phase == Phase::StartUp) {
    Host().FailCall(fault.slot, fault.k);
    const StatusCode status = zelog::StartWorker();
    const bool fired = Host().FaultFired();
    Host().Disarm();
    if (!fired) {
      EXPECT_EQ(status, LOG_S_OK);
    } else if (OnlyTheStarterCalls(fault.slot)) {
      EXPECT_EQ(status, LOG_E_FAILURE);
    } else {
      // The worker shares these slots; a failure that lands on its side only delays it.
      EXPECT_TRUE(status == LOG_S_OK || status == LOG_E_FAILURE) << std::hex << status;
    }
    Mark mark{&log, 0};
    if (status == LOG_S_OK) {
      ASSERT_FALSE(IsFailure(zelog::PostWork(1, RecordMark, &mark)));
      EXPECT_TRUE(log.WaitForRuns(1));
    } else {
      EXPECT_EQ(zelog::PostWork(1, RecordMark, &mark), LOG_E_FAILURE);
      EXPECT_EQ(zelog::StartWorker(), LOG_E_FAILURE);
    }
    return;
  }

  StartRunningWorker();

  if (fault.phase == Phase::Posting) {
    // A failed wake of the worker only costs it an idle wait, kept short here.
    Host().ShrinkTimeouts(100);
    std::vector<Mark*> marks;
    for (int id = 0; id < 3; ++id) marks.push_back(NewOwnedMark(log, id));
    Host().FailCall(fault.slot, fault.k);
    std::vector<int> accepted;
    unsigned failures = 0;
    for (int id = 0; id < 3; ++id) {
      const StatusCode status = zelog::PostOwnedWork(1, RunOwnedMark, DiscardOwnedMark, marks[id]);
      if (!IsFailure(status)) {
        accepted.push_back(id);
        continue;
      }
      ++failures;
      FreeOwnedMark(marks[id]);
      if (fault.slot == HostSlot::Allocate) {
        EXPECT_EQ(status, LOG_E_NO_MEMORY);
        EXPECT_EQ(static_cast<unsigned>(id + 1), fault.k);
      } else {
        EXPECT_EQ(fault.slot, HostSlot::AcquireLock);
        EXPECT_EQ(status, HOST_E_UNAVAILABLE);
      }
    }
    EXPECT_LE(failures, 1u);
    ASSERT_TRUE(log.WaitForRuns(accepted.size()));
    Host().Disarm();
    EXPECT_EQ(log.RanIds(), accepted);
    return;
  }

  // Stop: two ordinary items that never woke the worker are still queued.
  for (int id = 0; id < 2; ++id) {
    ASSERT_FALSE(
        IsFailure(zelog::PostOwnedWork(0, RunOwnedMark, DiscardOwnedMark, NewOwnedMark(log, id))));
  }
  Host().FailCall(fault.slot, fault.k);
  EXPECT_EQ(zelog::StopWorker(), LOG_S_OK);
  // After a failed join the worker may be the one that discards them, as it ends.
  EXPECT_TRUE(WaitUntil([&] { return log.DiscardedIds().size() == 2; }));
  EXPECT_EQ(log.DiscardedIds(), (std::vector<int>{0, 1}));
  EXPECT_TRUE(log.RanIds().empty());
}

INSTANTIATE_TEST_SUITE_P(Sweep, FaultSweepTest, ::testing::ValuesIn(AllCases()),
                         [](const auto& info) {
                           return std::string(PhaseName(info.param.phase)) + "_" +
                                  HostSlotName(info.param.slot) + "_" +
                                  std::to_string(info.param.k);
                         });

}  // namespace
}  // namespace zelto::testing
