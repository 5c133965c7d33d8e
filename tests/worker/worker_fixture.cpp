#include "tests/worker/worker_fixture.h"

#include "host/module_references.h"
#include "worker/worker_state.h"

namespace zelto::testing {

void RunLog::Ran(int id) {
  // Notified under the lock: the waiter may destroy the log as soon as it sees the run.
  std::lock_guard lock(mutex_);
  ran_.push_back(id);
  changed_.notify_all();
}

void RunLog::Discarded(int id) {
  std::lock_guard lock(mutex_);
  discarded_.push_back(id);
}

std::vector<int> RunLog::RanIds() const {
  std::lock_guard lock(mutex_);
  return ran_;
}

std::vector<int> RunLog::DiscardedIds() const {
  std::lock_guard lock(mutex_);
  return discarded_;
}

bool RunLog::WaitForRuns(std::size_t count) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, kGenerousWait, [&] { return ran_.size() >= count; });
}

void RecordMark(void* mark) {
  auto* m = static_cast<Mark*>(mark);
  m->Log->Ran(m->Id);
}

Mark* NewOwnedMark(RunLog& log, int id) {
  zelog::IHostServices* host = zelog::HostServices;
  auto* mark = static_cast<Mark*>(host->Vtbl->Allocate(host, sizeof(Mark)));
  if (mark != nullptr) *mark = Mark{&log, id};
  return mark;
}

void FreeOwnedMark(Mark* mark) {
  zelog::IHostServices* host = zelog::HostServices;
  host->Vtbl->Free(host, mark);
}

void RunOwnedMark(void* mark) {
  auto* m = static_cast<Mark*>(mark);
  RunLog* log = m->Log;
  const int id = m->Id;
  FreeOwnedMark(m);
  log->Ran(id);
}

void DiscardOwnedMark(void* mark) {
  auto* m = static_cast<Mark*>(mark);
  m->Log->Discarded(m->Id);
  FreeOwnedMark(m);
}

WorkerTest::WorkerTest()
    : host_(std::make_unique<TestHost>()),
      references_(std::make_unique<ModuleReferencesScope>(*host_)) {}

WorkerTest::~WorkerTest() {
  references_.reset();
  host_.reset();
}

void WorkerTest::TearDown() {
  host_->Disarm();
  host_->ShrinkTimeouts(1);
  EXPECT_EQ(zelog::StopWorker(), zelog::LOG_S_OK);
  // A worker that outlived its join tears the state down itself as it ends.
  EXPECT_TRUE(WaitUntil([] {
    return zelog::Worker.QueueLock.load() == nullptr && zelog::Worker.WorkEvent.load() == nullptr;
  })) << "the queue lock or the work event was left behind";
  EXPECT_EQ(zelog::Worker.WorkerThread.load(), nullptr);
  EXPECT_TRUE(WaitUntil([&] { return host_->LiveBlocks() == 0; }))
      << host_->LiveBlocks() << " blocks left";
}

void WorkerTest::WaitUntilWorkerIdle() {
  // The worker's first wait, the starter's handshake wait, and the worker's wait after the
  // drain that ran the handshake: until that third call, a post may still join that drain.
  ASSERT_TRUE(WaitUntil([&] { return host_->CallCount(HostSlot::WaitEvent) >= 3; }));
}

void WorkerTest::StartRunningWorker() {
  ASSERT_EQ(zelog::StartWorker(), zelog::LOG_S_OK);
  WaitUntilWorkerIdle();
  host_->ResetCounts();
}

}  // namespace zelto::testing
