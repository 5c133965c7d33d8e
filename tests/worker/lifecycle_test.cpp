// Starting and stopping the worker: refusals, repeated calls, what a stop does with queued work,
// and posters racing a stop.
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "common/list.h"
#include "common/record_tags.h"
#include "tests/worker/worker_fixture.h"
#include "worker/worker_state.h"

namespace zelto::testing {
namespace {

using zelog::IsFailure;
using zelog::LOG_E_FAILURE;
using zelog::LOG_S_OK;
using zelog::PostOwnedWork;
using zelog::PostWork;
using zelog::StartWorker;
using zelog::StopWorker;

class LifecycleTest : public WorkerTest {
 protected:
  // Every lock, event and thread made so far has been given back.
  void ExpectEverythingMadeWasReleased() {
    EXPECT_EQ(Host().CallCount(kDestroyLockSlot), Host().CallCount(HostSlot::CreateLock));
    EXPECT_EQ(Host().CallCount(kDestroyEventSlot), Host().CallCount(HostSlot::CreateEvent));
    EXPECT_EQ(Host().CallCount(kCloseThreadSlot), Host().CallCount(HostSlot::CreateThread));
  }
};

TEST_F(LifecycleTest, PostsAreRefusedWithoutAllocatingBeforeStartAndAfterStop) {
  RunLog log;
  Mark mark{&log, 0};
  EXPECT_EQ(PostWork(1, RecordMark, &mark), LOG_E_FAILURE);
  EXPECT_EQ(PostWork(0, RecordMark, &mark), LOG_E_FAILURE);
  EXPECT_EQ(Host().CallCount(HostSlot::Allocate), 0u);

  ASSERT_EQ(StartWorker(), LOG_S_OK);
  ASSERT_EQ(StopWorker(), LOG_S_OK);
  Host().ResetCounts();
  EXPECT_EQ(PostWork(1, RecordMark, &mark), LOG_E_FAILURE);
  EXPECT_EQ(PostOwnedWork(0, RecordMark, RecordMark, &mark), LOG_E_FAILURE);
  EXPECT_EQ(Host().CallCount(HostSlot::Allocate), 0u);
  EXPECT_TRUE(log.RanIds().empty());
}

TEST_F(LifecycleTest, StopWithoutStartOnlyStopsAndAStartAfterwardsMakesNothing) {
  EXPECT_EQ(StopWorker(), LOG_S_OK);
  EXPECT_EQ(StopWorker(), LOG_S_OK);
  EXPECT_EQ(StartWorker(), LOG_E_FAILURE);
  for (HostSlot slot : {HostSlot::Allocate, HostSlot::CreateLock, HostSlot::CreateEvent,
                        HostSlot::CreateThread, HostSlot::WaitThread}) {
    EXPECT_EQ(Host().CallCount(slot), 0u) << HostSlotName(slot);
  }
}

TEST_F(LifecycleTest, AStartAfterAStopFailsAndLeavesNothingBehind) {
  ASSERT_EQ(StartWorker(), LOG_S_OK);
  ASSERT_EQ(StopWorker(), LOG_S_OK);
  const unsigned threads = Host().CallCount(HostSlot::CreateThread);

  EXPECT_EQ(StartWorker(), LOG_E_FAILURE);
  EXPECT_EQ(Host().CallCount(HostSlot::CreateThread), threads);
  EXPECT_EQ(zelog::Worker.QueueLock.load(), nullptr);
  EXPECT_EQ(zelog::Worker.WorkEvent.load(), nullptr);
  EXPECT_EQ(zelog::Worker.WorkerThread.load(), nullptr);
  EXPECT_EQ(Host().LiveBlocks(), 0u);
  ExpectEverythingMadeWasReleased();
}

TEST_F(LifecycleTest, ASecondStartKeepsTheWorkerAndItsQueue) {
  ASSERT_EQ(StartWorker(), LOG_S_OK);
  Gate gate;
  ASSERT_TRUE(gate.HoldTheWorker());
  RunLog log;
  std::vector<Mark> marks = {{&log, 0}, {&log, 1}, {&log, 2}};
  for (Mark& mark : marks) ASSERT_FALSE(IsFailure(PostWork(0, RecordMark, &mark)));

  EXPECT_EQ(StartWorker(), LOG_S_OK);
  EXPECT_EQ(Host().CallCount(HostSlot::CreateThread), 1u);
  EXPECT_EQ(Host().CallCount(HostSlot::CreateLock), 1u);

  gate.Open();
  ASSERT_TRUE(log.WaitForRuns(marks.size()));
  EXPECT_EQ(log.RanIds(), (std::vector<int>{0, 1, 2}));
}

// Ordinary items that no post woke the worker for are still queued at the stop: none runs,
// the worker's own data goes to its discard routine, the test's own is left alone.
TEST_F(LifecycleTest, AStopRunsNothingQueuedAndFreesWhatTheWorkerOwns) {
  ASSERT_EQ(StartWorker(), LOG_S_OK);
  WaitUntilWorkerIdle();
  RunLog log;
  Mark unowned{&log, 100};
  for (int id = 0; id < 3; ++id) {
    Mark* owned = NewOwnedMark(log, id);
    ASSERT_NE(owned, nullptr);
    ASSERT_FALSE(IsFailure(PostOwnedWork(0, RunOwnedMark, DiscardOwnedMark, owned)));
  }
  ASSERT_FALSE(IsFailure(PostWork(0, RecordMark, &unowned)));

  EXPECT_EQ(StopWorker(), LOG_S_OK);
  EXPECT_TRUE(log.RanIds().empty());
  EXPECT_EQ(log.DiscardedIds(), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(unowned.Id, 100);
  EXPECT_EQ(Host().LiveBlocks(), 0u);
  ExpectEverythingMadeWasReleased();
}

// A record that lost its tag is not the worker's to run or free; it still leaves the queue
// with poisoned links, and the worker goes on with the next item.
TEST_F(LifecycleTest, AnItemWithAWrongTagIsNeitherRunNorFreed) {
  StartRunningWorker();
  Gate gate;
  ASSERT_TRUE(gate.HoldTheWorker());
  RunLog log;
  Mark spoiled{&log, 0};
  Mark next{&log, 1};
  ASSERT_FALSE(IsFailure(PostWork(0, RecordMark, &spoiled)));
  // The worker is held inside the gate and nobody else posts, so the queue is still.
  zelog::WorkItem* item =
      ZELOG_CONTAINING_RECORD(zelog::Worker.Queue.Previous, zelog::WorkItem, Links);
  ASSERT_EQ(item->Tag, zelog::TAG_WORK_ITEM);
  item->Tag = zelog::TAG_PENDING_ENTRY;
  ASSERT_FALSE(IsFailure(PostWork(1, RecordMark, &next)));

  gate.Open();
  ASSERT_TRUE(log.WaitForRuns(1));
  EXPECT_EQ(log.RanIds(), std::vector<int>{1});
  EXPECT_EQ(item->Links.Next, zelog::PoisonedLink());
  EXPECT_EQ(item->Links.Previous, zelog::PoisonedLink());
  // The item after it is freed once its routine has returned.
  EXPECT_TRUE(WaitUntil([&] { return Host().LiveBlocks() == 1; }));
  Host().Services()->Vtbl->Free(Host().Services(), item);
}

// A stop whose join gives up while a routine still runs leaves the lock and event to the
// worker, which finishes its drain and frees them as it ends.
TEST_F(LifecycleTest, AWorkerThatOutlivesItsJoinFreesTheStateAsItEnds) {
  ASSERT_EQ(StartWorker(), LOG_S_OK);
  Gate gate;
  ASSERT_TRUE(gate.HoldTheWorker());
  RunLog log;
  Mark* owned = NewOwnedMark(log, 0);
  ASSERT_FALSE(IsFailure(PostOwnedWork(0, RunOwnedMark, DiscardOwnedMark, owned)));

  Host().FailCall(HostSlot::WaitThread, 1);
  EXPECT_EQ(StopWorker(), LOG_S_OK);
  EXPECT_TRUE(Host().FaultFired());
  EXPECT_NE(zelog::Worker.QueueLock.load(), nullptr);
  EXPECT_NE(zelog::Worker.WorkEvent.load(), nullptr);
  EXPECT_EQ(Host().CallCount(kDestroyLockSlot), 0u);

  gate.Open();
  ASSERT_TRUE(WaitUntil([&] { return Host().CallCount(kExitThreadSlot) == 1; }));
  EXPECT_EQ(log.RanIds(), std::vector<int>{0});
  EXPECT_EQ(zelog::Worker.QueueLock.load(), nullptr);
  EXPECT_EQ(Host().LiveBlocks(), 0u);
  ExpectEverythingMadeWasReleased();
}

// Posters racing a stop: each post is refused (and its data still the poster's) or accepted
// (and its data then run or discarded exactly once); the lock and event outlive every poster.
TEST_F(LifecycleTest, PostersRacingAStopLoseNothingAndTouchNothingDestroyed) {
  StartRunningWorker();
  RunLog log;
  constexpr int kThreads = 8;
  constexpr int kPostsPerThread = 2000;
  std::atomic<int> accepted{0};
  std::atomic<int> refused{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      for (int i = 0; i < kPostsPerThread; ++i) {
        Mark* mark = NewOwnedMark(log, t * kPostsPerThread + i);
        ASSERT_NE(mark, nullptr);
        const std::uint8_t urgent = i % 7 == 0 ? 1 : 0;
        if (IsFailure(PostOwnedWork(urgent, RunOwnedMark, DiscardOwnedMark, mark))) {
          FreeOwnedMark(mark);
          ++refused;
        } else {
          ++accepted;
        }
      }
    });
  }
  go.store(true);
  ASSERT_TRUE(WaitUntil([&] { return accepted.load() >= kThreads * kPostsPerThread / 4; }));
  EXPECT_EQ(StopWorker(), LOG_S_OK);
  for (std::thread& poster : posters) poster.join();

  std::vector<int> seen = log.RanIds();
  const std::vector<int> discarded = log.DiscardedIds();
  seen.insert(seen.end(), discarded.begin(), discarded.end());
  EXPECT_EQ(static_cast<int>(seen.size()), accepted.load());
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << "an item ran twice";
  EXPECT_EQ(accepted.load() + refused.load(), kThreads * kPostsPerThread);
  EXPECT_EQ(Host().LiveBlocks(), 0u);
}

}  // namespace
}  // namespace zelto::testing
