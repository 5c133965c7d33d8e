// What the worker tests share: a test host installed as the module's, routines that record the
// order they ran in, a gate that holds the worker inside a routine, and waits on conditions.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "tests/support/test_host.h"
#include "tests/support/wait_until.h"
#include "tests/support/worker_gate.h"
#include "worker/work_queue.h"
#include "worker/worker_thread.h"

namespace zelto::testing {

// Slots the test host counts but does not name.
constexpr auto kDestroyEventSlot = static_cast<HostSlot>(65);
constexpr auto kDestroyLockSlot = static_cast<HostSlot>(67);
constexpr auto kCloseThreadSlot = static_cast<HostSlot>(81);
constexpr auto kExitThreadSlot = static_cast<HostSlot>(82);

// The ids of the routines that ran, in the order they ran, and of the data discarded unrun.
class RunLog {
 public:
  void Ran(int id);
  void Discarded(int id);
  std::vector<int> RanIds() const;
  std::vector<int> DiscardedIds() const;
  // False when fewer than count routines ran before the deadline.
  bool WaitForRuns(std::size_t count);

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> ran_;
  std::vector<int> discarded_;
};

// The data of a recording routine. Posted as is, it belongs to the test.
struct Mark {
  RunLog* Log;
  int Id;
};
void RecordMark(void* mark);

// A Mark in a block from the module's host, owned by the worker once posted, as a
// PendingEntry is: RunOwnedMark and DiscardOwnedMark both free it.
Mark* NewOwnedMark(RunLog& log, int id);
void FreeOwnedMark(Mark* mark);
void RunOwnedMark(void* mark);
void DiscardOwnedMark(void* mark);

// Holds the worker inside a routine until Open.
using Gate = WorkerGate;

// Installs a fresh test host as the module's host services. At the end it stops the worker with
// the host's normal timeouts and checks that no block is left, also when a worker that
// outlived its join frees them as it ends.
class WorkerTest : public ::testing::Test {
 protected:
  WorkerTest();
  ~WorkerTest() override;
  void TearDown() override;

  TestHost& Host() { return *host_; }
  // After a StartWorker with the counts untouched: waits until the worker sleeps again, so
  // that ordinary posts stay queued until a wake.
  void WaitUntilWorkerIdle();
  // Starts the worker, waits until it is idle, and forgets the calls start-up made.
  void StartRunningWorker();

 private:
  std::unique_ptr<TestHost> host_;
  std::unique_ptr<ModuleReferencesScope> references_;
};

}  // namespace zelto::testing
