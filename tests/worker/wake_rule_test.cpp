// When posted work wakes the worker, and in which order it runs.
#include <numeric>
#include <vector>

#include "tests/worker/worker_fixture.h"

namespace zelto::testing {
namespace {

using zelog::PostWork;

std::vector<int> Ids(int count) {
  std::vector<int> ids(count);
  std::iota(ids.begin(), ids.end(), 0);
  return ids;
}

class WakeRuleTest : public WorkerTest {};

// A Mark that also notes how often the worker had waited when it ran.
struct WaitCountingMark {
  Mark Recorded;
  TestHost* Host;
  unsigned WaitsWhenRun;
};

void RecordWithWaitCount(void* data) {
  auto* mark = static_cast<WaitCountingMark*>(data);
  mark->WaitsWhenRun = mark->Host->CallCount(HostSlot::WaitEvent);
  RecordMark(&mark->Recorded);
}

// The worker sleeps in its idle wait; only the SetEvent calls tell whether a post woke it.
TEST_F(WakeRuleTest, TheThirtiethOrdinaryPostWakesTheWorkerAndNotOneBefore) {
  StartRunningWorker();
  RunLog log;
  std::vector<Mark> marks;
  for (int id = 0; id < 30; ++id) marks.push_back({&log, id});

  for (int id = 0; id < 29; ++id)
    ASSERT_FALSE(zelog::IsFailure(PostWork(0, RecordMark, &marks[id])));
  EXPECT_EQ(Host().CallCount(HostSlot::SetEvent), 0u);
  EXPECT_TRUE(log.RanIds().empty());

  ASSERT_FALSE(zelog::IsFailure(PostWork(0, RecordMark, &marks[29])));
  EXPECT_EQ(Host().CallCount(HostSlot::SetEvent), 1u);
  ASSERT_TRUE(log.WaitForRuns(30));
  EXPECT_EQ(log.RanIds(), Ids(30));
}

// Urgency is the value 1 alone; the urgent item still runs after what was queued before it.
TEST_F(WakeRuleTest, AnUrgentPostWakesTheWorkerAndRunsAfterEarlierOrdinaryItems) {
  StartRunningWorker();
  RunLog log;
  const std::vector<std::uint8_t> ordinaryValues = {0, 2, 255, 0};
  std::vector<Mark> marks;
  for (int id = 0; id <= static_cast<int>(ordinaryValues.size()); ++id) marks.push_back({&log, id});

  for (std::size_t i = 0; i < ordinaryValues.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "urgent value " << int(ordinaryValues[i]));
    ASSERT_FALSE(zelog::IsFailure(PostWork(ordinaryValues[i], RecordMark, &marks[i])));
    EXPECT_EQ(Host().CallCount(HostSlot::SetEvent), 0u);
  }
  ASSERT_FALSE(zelog::IsFailure(PostWork(1, RecordMark, &marks.back())));
  EXPECT_EQ(Host().CallCount(HostSlot::SetEvent), 1u);
  ASSERT_TRUE(log.WaitForRuns(marks.size()));
  EXPECT_EQ(log.RanIds(), Ids(static_cast<int>(marks.size())));
}

// While the worker is held inside a routine, posts queue up behind it. From the thirtieth on
// every post sets the event again, and everything posted meanwhile runs in the same drain:
// the worker does not go back to its wait in between.
TEST_F(WakeRuleTest, WorkPostedDuringADrainRunsInThatDrain) {
  StartRunningWorker();
  Gate gate;
  ASSERT_TRUE(gate.HoldTheWorker());
  const unsigned waitsBefore = Host().CallCount(HostSlot::WaitEvent);
  const unsigned setsBefore = Host().CallCount(HostSlot::SetEvent);

  RunLog log;
  std::vector<WaitCountingMark> marks;
  for (int id = 0; id < 32; ++id) marks.push_back({{&log, id}, &Host(), 0});
  std::vector<unsigned> setsAfterPost;
  for (WaitCountingMark& mark : marks) {
    ASSERT_FALSE(zelog::IsFailure(PostWork(0, RecordWithWaitCount, &mark)));
    setsAfterPost.push_back(Host().CallCount(HostSlot::SetEvent) - setsBefore);
  }
  std::vector<unsigned> expectedSets(29, 0);
  expectedSets.insert(expectedSets.end(), {1, 2, 3});
  EXPECT_EQ(setsAfterPost, expectedSets);

  gate.Open();
  ASSERT_TRUE(log.WaitForRuns(marks.size()));
  EXPECT_EQ(log.RanIds(), Ids(static_cast<int>(marks.size())));
  for (const WaitCountingMark& mark : marks)
    EXPECT_EQ(mark.WaitsWhenRun, waitsBefore) << mark.Recorded.Id;
}

}  // namespace
}  // namespace zelto::testing
