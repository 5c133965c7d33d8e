// Synchronous requests: the requester's outcome, and the two owners of a block when the wait
// runs out or the worker stops before the routine runs.
#include <atomic>
#include <optional>

#include "common/record_tags.h"
#include "tests/worker/worker_fixture.h"
#include "worker/sync_request.h"

namespace zelto::testing {
namespace {

using zelog::AllocateRequest;
using zelog::CompleteRequest;
using zelog::HOST_E_TIMEOUT;
using zelog::HOST_E_UNAVAILABLE;
using zelog::LOG_E_NO_MEMORY;
using zelog::LOG_E_PENDING;
using zelog::LOG_S_OK;
using zelog::ReleaseRequest;
using zelog::RequestHeader;
using zelog::RunRequest;
using zelog::StatusCode;

constexpr StatusCode kAnswered = 0x00000007u;
constexpr int kAnswer = 42;

struct TestRequest {
  RequestHeader Header;
  int Result;  // written by the routine; read by the requester only after a successful wait
};

std::atomic<int> answersGiven{0};

// The routine writes its result and outcome into the block and lets go of it.
void AnswerRequest(void* data) {
  auto* request = static_cast<TestRequest*>(data);
  request->Result = kAnswer;
  request->Header.Status = kAnswered;
  ++answersGiven;
  CompleteRequest(&request->Header);
}

TestRequest* NewRequest() {
  return reinterpret_cast<TestRequest*>(
      AllocateRequest(sizeof(TestRequest), zelog::TAG_FILE_REQUEST, LOG_E_PENDING));
}

class SyncRequestTest : public WorkerTest {
 protected:
  // Runs an urgent marker and waits for it, so every item queued before it has run.
  void WaitForQueueAhead() {
    RunLog log;
    Mark mark{&log, 0};
    ASSERT_FALSE(zelog::IsFailure(zelog::PostWork(1, RecordMark, &mark)));
    ASSERT_TRUE(log.WaitForRuns(1));
  }
  // No block is left, and since StartRunningWorker the given number of events was destroyed.
  void ExpectBlocksAndEventsGone(unsigned destroyedEvents) {
    EXPECT_TRUE(WaitUntil([&] { return Host().LiveBlocks() == 0; }));
    EXPECT_TRUE(WaitUntil([&] { return Host().CallCount(kDestroyEventSlot) == destroyedEvents; }))
        << Host().CallCount(kDestroyEventSlot) << " events destroyed";
  }
};

TEST_F(SyncRequestTest, ARequestGivesTheRoutinesOutcomeAndResults) {
  StartRunningWorker();
  TestRequest* request = NewRequest();
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->Header.Tag, zelog::TAG_FILE_REQUEST);
  EXPECT_EQ(request->Header.Status, LOG_E_PENDING);
  EXPECT_EQ(request->Result, 0);

  ASSERT_EQ(RunRequest(&request->Header, AnswerRequest, zelog::kHostTimeoutRequest), LOG_S_OK);
  EXPECT_EQ(request->Header.Status, kAnswered);
  EXPECT_EQ(request->Result, kAnswer);
  ReleaseRequest(&request->Header);
  ExpectBlocksAndEventsGone(1);
}

struct RequesterFault {
  const char* name;
  HostSlot slot;
  unsigned k;                         // counted from the allocation of the block
  std::optional<StatusCode> outcome;  // nullopt: no block at all
  unsigned eventsMade;
};

class RequesterFaultTest : public SyncRequestTest,
                           public ::testing::WithParamInterface<RequesterFault> {};

// Whatever fails before the block is handed over, the routine never runs and the requester's
// release frees all.
TEST_P(RequesterFaultTest, AFailureBeforeTheHandOverIsTheOutcomeAndTheReleaseFreesAll) {
  const RequesterFault& fault = GetParam();
  StartRunningWorker();
  Host().FailCall(fault.slot, fault.k);
  TestRequest* request = NewRequest();
  if (!fault.outcome) {
    EXPECT_EQ(request, nullptr);
  } else {
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(RunRequest(&request->Header, AnswerRequest, zelog::kHostTimeoutRequest),
              *fault.outcome);
    ReleaseRequest(&request->Header);
  }
  EXPECT_TRUE(Host().FaultFired());
  Host().Disarm();
  WaitForQueueAhead();
  EXPECT_EQ(answersGiven.load(), 0);
  ExpectBlocksAndEventsGone(fault.eventsMade);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RequesterFaultTest,
    ::testing::Values(RequesterFault{"BlockAllocation", HostSlot::Allocate, 1, std::nullopt, 0},
                      RequesterFault{"Event", HostSlot::CreateEvent, 1, HOST_E_UNAVAILABLE, 0},
                      RequesterFault{"ItemAllocation", HostSlot::Allocate, 2, LOG_E_NO_MEMORY, 1},
                      RequesterFault{"QueueLock", HostSlot::AcquireLock, 1, HOST_E_UNAVAILABLE, 1}),
    [](const auto& info) { return std::string(info.param.name); });

enum class WaitEnds { FailedByTheHost, TimeoutRunsOut };

class TimedOutRequestTest : public SyncRequestTest,
                            public ::testing::WithParamInterface<WaitEnds> {};

// The worker is held while the requester waits, so its routine runs only after the requester
// has given up and let go: it must find the block and its event alive, and free them itself.
TEST_P(TimedOutRequestTest, ARoutineThatRunsLateWritesIntoALiveBlockAndFreesIt) {
  StartRunningWorker();
  Gate gate;
  ASSERT_TRUE(gate.HoldTheWorker());
  if (GetParam() == WaitEnds::FailedByTheHost) {
    Host().FailCall(HostSlot::WaitEvent, 1);
  } else {
    Host().ShrinkTimeouts(10'000);
  }

  TestRequest* request = NewRequest();
  ASSERT_NE(request, nullptr);
  int callerResult = -1;
  const StatusCode outcome =
      RunRequest(&request->Header, AnswerRequest, zelog::kHostTimeoutRequest);
  EXPECT_EQ(outcome, HOST_E_TIMEOUT);
  if (!zelog::IsFailure(outcome)) callerResult = request->Result;
  ReleaseRequest(&request->Header);
  Host().ShrinkTimeouts(1);
  // The gate's item, and the request's block and item, which are the worker's now.
  EXPECT_EQ(Host().LiveBlocks(), 3u);

  gate.Open();
  WaitForQueueAhead();
  EXPECT_EQ(answersGiven.load(), 1);
  EXPECT_EQ(callerResult, -1);
  ExpectBlocksAndEventsGone(1);
}

INSTANTIATE_TEST_SUITE_P(Waits, TimedOutRequestTest,
                         ::testing::Values(WaitEnds::FailedByTheHost, WaitEnds::TimeoutRunsOut),
                         [](const auto& info) {
                           return info.param == WaitEnds::FailedByTheHost ? "FailedByTheHost"
                                                                          : "TimeoutRunsOut";
                         });

// The worker cannot take its lock, so the request stays queued until the stop, which lets go
// of the routine's share unrun; with the requester's release that frees the block and event.
TEST_F(SyncRequestTest, ARequestStillQueuedAtTheStopIsFreedUnrun) {
  StartRunningWorker();
  Host().ShrinkTimeouts(10'000);
  Host().FailCallsFrom(HostSlot::AcquireLock, 2);
  TestRequest* request = NewRequest();
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(RunRequest(&request->Header, AnswerRequest, zelog::kHostTimeoutRequest),
            HOST_E_TIMEOUT);
  ReleaseRequest(&request->Header);
  Host().ShrinkTimeouts(1);

  EXPECT_EQ(zelog::StopWorker(), LOG_S_OK);
  EXPECT_EQ(answersGiven.load(), 0);
  ExpectBlocksAndEventsGone(2);  // the request's and the worker's own
}

}  // namespace
}  // namespace zelto::testing
