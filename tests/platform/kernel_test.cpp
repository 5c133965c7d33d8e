// Mutexes, threads and the last error.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/platform.h"
#include "tests/platform/exit_thread_caller.h"

namespace zelto::testing {
namespace {

// Drives mutexes, threads and the last error from two sides: the test thread sets up a state, and
// a second thread reports what it sees of it. MutexProbe carries the handle in and the results
// out; its defaults differ from what a held mutex should give. RunOnThread starts a routine and
// WaitAndFinish joins it, so results can be read without a lock. Lambdas used as thread routines
// capture nothing, as they must convert to plain function pointers, and reach shared state through
// the parameter or through statics.
struct MutexProbe {
  HANDLE mutex;
  DWORD waitResult = 0;
  BOOL releaseResult = TRUE;
  DWORD releaseError = 0;
};

DWORD TryTheMutex(void* parameter) {
  auto& probe = *static_cast<MutexProbe*>(parameter);
  probe.releaseResult = ReleaseMutex(probe.mutex);  // not the owner
  // Read before the wait below, which may set the last error itself.
  probe.releaseError = GetLastError();
  // The 20 ms limit lets a held mutex show as WAIT_TIMEOUT instead of hanging the test. A
  // successful wait is released at once, so the thread does not end as the owner.
  probe.waitResult = WaitForSingleObjectEx(probe.mutex, 20, FALSE);
  if (probe.waitResult == WAIT_OBJECT_0) ReleaseMutex(probe.mutex);
  return 0;
}

// The wait comes first because the exit code of a running thread reads STILL_ACTIVE. The handle is
// closed here and must not be used by the caller afterwards.
DWORD WaitAndFinish(HANDLE thread) {
  EXPECT_EQ(WaitForSingleObjectEx(thread, INFINITE, FALSE), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_TRUE(CloseHandle(thread));
  return code;
}

// Returns after the routine has ended, so parameter may point to a local of the caller.
DWORD RunOnThread(LPTHREAD_START_ROUTINE routine, void* parameter) {
  HANDLE thread = CreateThread(nullptr, 0, routine, parameter, 0, nullptr);
  EXPECT_NE(thread, nullptr);
  return WaitAndFinish(thread);
}

TEST(Mutex, OwnerMayTakeItAgainAndOthersTimeOutUntilEveryWaitIsReleased) {
  HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
  ASSERT_NE(mutex, nullptr);
  ASSERT_EQ(WaitForSingleObjectEx(mutex, INFINITE, FALSE), WAIT_OBJECT_0);
  // A zero timeout succeeds because this thread already owns the mutex. Two waits now need two
  // releases.
  ASSERT_EQ(WaitForSingleObjectEx(mutex, 0, FALSE), WAIT_OBJECT_0);

  MutexProbe probe{mutex};
  RunOnThread(TryTheMutex, &probe);
  EXPECT_FALSE(probe.releaseResult);
  EXPECT_EQ(probe.releaseError, ERROR_NOT_OWNER);
  EXPECT_EQ(probe.waitResult, WAIT_TIMEOUT);

  ASSERT_TRUE(ReleaseMutex(mutex));
  RunOnThread(TryTheMutex, &probe);
  EXPECT_EQ(probe.waitResult, WAIT_TIMEOUT) << "one wait is still held";

  ASSERT_TRUE(ReleaseMutex(mutex));
  RunOnThread(TryTheMutex, &probe);
  EXPECT_EQ(probe.waitResult, WAIT_OBJECT_0);
  // The two waits were matched by two releases, so this thread no longer owns the mutex.
  EXPECT_FALSE(ReleaseMutex(mutex)) << "released once too often";
  EXPECT_TRUE(CloseHandle(mutex));
}

TEST(Mutex, InitialOwnerAndNamedMutexes) {
  HANDLE owned = CreateMutexA(nullptr, TRUE, nullptr);
  ASSERT_NE(owned, nullptr);
  MutexProbe probe{owned};
  RunOnThread(TryTheMutex, &probe);
  EXPECT_EQ(probe.waitResult, WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseMutex(owned));
  EXPECT_TRUE(CloseHandle(owned));
  // A named mutex is refused with null; the other tests here create theirs without a name.
  EXPECT_EQ(CreateMutexA(nullptr, FALSE, "Global\\x"), nullptr);
}

TEST(Mutex, KeepsCountersExactUnderContention) {
  struct Shared {
    HANDLE mutex;
    long counter = 0;
  } shared{CreateMutexA(nullptr, FALSE, nullptr)};
  const auto work = [](void* parameter) -> DWORD {
    auto& s = *static_cast<Shared*>(parameter);
    for (int i = 0; i < 2000; ++i) {
      WaitForSingleObjectEx(s.mutex, INFINITE, FALSE);
      // A plain read followed by a write: without the mutex two threads could read the same value
      // and one step would be lost.
      s.counter = s.counter + 1;
      ReleaseMutex(s.mutex);
    }
    return 0;
  };
  std::vector<HANDLE> threads;
  for (int i = 0; i < 8; ++i)
    threads.push_back(CreateThread(nullptr, 0, work, &shared, 0, nullptr));
  for (HANDLE thread : threads) WaitAndFinish(thread);
  EXPECT_EQ(shared.counter, 8 * 2000);
  CloseHandle(shared.mutex);
}

TEST(Threads, ExitCodesFromReturnAndFromExitThread) {
  const auto returnsSeven = [](void*) -> DWORD { return 7; };
  EXPECT_EQ(RunOnThread(returnsSeven, nullptr), 7u);
  // The exit code travels inside the pointer value itself, which is never dereferenced.
  EXPECT_EQ(RunOnThread(ExitThroughExitThread, reinterpret_cast<void*>(std::uintptr_t{42})), 42u);
}

TEST(Threads, HandleIsUnsignalledWhileTheThreadRuns) {
  static std::atomic<bool> release{false};
  static std::atomic<DWORD> seenId{0};
  const auto waitForRelease = [](void*) -> DWORD {
    seenId = GetCurrentThreadId();
    while (!release.load()) SwitchToThread();
    return 3;
  };
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 64 * 1024, waitForRelease, nullptr, 0, &id);
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, GetCurrentThreadId());
  // The thread spins until release is set, so the short wait must time out and the exit code must
  // still read STILL_ACTIVE.
  EXPECT_EQ(WaitForSingleObjectEx(thread, 10, FALSE), WAIT_TIMEOUT);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  release = true;
  EXPECT_EQ(WaitAndFinish(thread), 3u);
  EXPECT_EQ(seenId.load(), id);
}

TEST(Threads, ClosingTheHandleLeavesTheThreadRunning) {
  // Once the handle is closed, this flag is the test's one sign that the thread went on running.
  static std::atomic<int> finished{0};
  const auto work = [](void*) -> DWORD {
    Sleep(1);
    finished = 1;
    return 0;
  };
  HANDLE thread = CreateThread(nullptr, 0, work, nullptr, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  EXPECT_TRUE(CloseHandle(thread));
  while (finished.load() == 0) SwitchToThread();
}

TEST(LastError, IsPerThread) {
  SetLastError(1234);
  const auto other = [](void*) -> DWORD {
    // A new thread starts with 0, not with the creator's 1234.
    const DWORD before = GetLastError();
    SetLastError(99);
    return before;
  };
  EXPECT_EQ(RunOnThread(other, nullptr), 0u);
  EXPECT_EQ(GetLastError(), 1234u);
}

TEST(Handles, CloseAndWaitRefuseWhatIsNoHandle) {
  int notAHandle = 0;
  // Points to readable memory that came from no create call, so being non-null is not enough to
  // count as a handle.
  EXPECT_FALSE(CloseHandle(&notAHandle));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(WaitForSingleObjectEx(nullptr, 0, FALSE), WAIT_FAILED);
}

}  // namespace
}  // namespace zelto::testing
