/*
 * Checks how the host makes, waits for, ends and closes threads. The entry functions run on
 * threads the host made and leave what they saw in one global, seen, which the tests read once a
 * wait has answered 0. That state outlives a test, so a flag that an earlier test may have set is
 * cleared before it is used again.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "framework/services/process_host_services.h"

namespace zelto::testing {
namespace {

constexpr std::uint32_t kLong = 300'000'000;  // 30 s
// Waits are counted in units of 100 ns: 10'000 * 100 ns = 1 ms.
constexpr std::uint32_t kShort = 10'000;      // 1 ms

// Atomic because the host's threads and the test thread both use these fields, and release is
// polled while the test sets it.
struct Seen {
  std::atomic<std::uint32_t> first{0};
  std::atomic<std::uint32_t> second{0};
  std::atomic<bool> passedExit{false};
  std::atomic<bool> release{false};
};

Seen seen;

void ZELOG_CALL EndsThroughExitThread(std::uint32_t first, std::uint32_t second) {
  seen.first.store(first);
  seen.second.store(second);
  zelog::IHostServices* host = ProcessHostServices();
  // Given the running thread's own id, this call does not return, so passedExit stays false.
  host->Vtbl->ExitThread(host, first, 0, 1);
  seen.passedExit.store(true);
}

void ZELOG_CALL RunsUntilReleased(std::uint32_t, std::uint32_t) {
  while (!seen.release.load()) std::this_thread::yield();
}

TEST(ThreadTest, EntryGetsItsIdAndArgumentAndEndsThroughExitThread) {
  zelog::IHostServices* host = ProcessHostServices();
  zelog::HostThread thread = nullptr;
  ASSERT_EQ(host->Vtbl->CreateThread(host, 1, EndsThroughExitThread, 0xC0FFEE42u, &thread), 0u);
  ASSERT_EQ(host->Vtbl->WaitThread(host, thread, kLong, 0), 0u);
  // The field started at 0, so any other value shows that the entry ran and was given an id.
  EXPECT_NE(seen.first.load(), 0u);
  EXPECT_EQ(seen.second.load(), 0xC0FFEE42u);
  EXPECT_FALSE(seen.passedExit.load());
  host->Vtbl->CloseThread(host, thread);
}

TEST(ThreadTest, WaitTimesOutWhileTheThreadRuns) {
  zelog::IHostServices* host = ProcessHostServices();
  zelog::HostThread thread = nullptr;
  ASSERT_EQ(host->Vtbl->CreateThread(host, 1, RunsUntilReleased, 0, &thread), 0u);
  EXPECT_EQ(host->Vtbl->WaitThread(host, thread, kShort, 0), zelog::HOST_E_TIMEOUT);
  // Must come before the long wait, which would otherwise run its full 30 s and time out.
  seen.release.store(true);
  EXPECT_EQ(host->Vtbl->WaitThread(host, thread, kLong, 0), 0u);
  host->Vtbl->CloseThread(host, thread);
}

// Run on a thread the host made, so that a call taken for its own would end it.
void ZELOG_CALL ExitsWithOtherIds(std::uint32_t first, std::uint32_t) {
  zelog::IHostServices* host = ProcessHostServices();
  host->Vtbl->ExitThread(host, 0, 0, 1);
  // first + 1 differs from the caller's own id for every first, even where it wraps to 0.
  host->Vtbl->ExitThread(host, first + 1, 0, 1);
  host->Vtbl->ExitThread(host, 12345, 0, 1);
  seen.passedExit.store(true);
}

TEST(ThreadTest, ExitThreadWithAnotherIdDoesNotEndTheCaller) {
  zelog::IHostServices* host = ProcessHostServices();
  // Cleared so that a true flag below can come only from this test's thread.
  seen.passedExit.store(false);
  zelog::HostThread thread = nullptr;
  ASSERT_EQ(host->Vtbl->CreateThread(host, 1, ExitsWithOtherIds, 0, &thread), 0u);
  ASSERT_EQ(host->Vtbl->WaitThread(host, thread, kLong, 0), 0u);
  host->Vtbl->CloseThread(host, thread);
  EXPECT_TRUE(seen.passedExit.load());

  // Nor does it end a thread that the host did not make.
  std::atomic<bool> passed{false};
  // Joined at once, because the lambda holds references to locals. If either call ended the
  // thread, passed would stay false.
  std::thread([&] {
    host->Vtbl->ExitThread(host, 0, 0, 1);
    host->Vtbl->ExitThread(host, 12345, 0, 1);
    passed.store(true);
  }).join();
  EXPECT_TRUE(passed.load());
}

TEST(ThreadTest, NullArgumentsAreRefused) {
  zelog::IHostServices* host = ProcessHostServices();
  zelog::HostThread thread = nullptr;
  EXPECT_EQ(host->Vtbl->CreateThread(host, 1, nullptr, 0, &thread),
            zelog::HOST_E_INVALID_PARAMETER);
  EXPECT_EQ(host->Vtbl->CreateThread(host, 1, RunsUntilReleased, 0, nullptr),
            zelog::HOST_E_INVALID_PARAMETER);
  EXPECT_EQ(host->Vtbl->WaitThread(host, nullptr, kShort, 0), zelog::HOST_E_INVALID_PARAMETER);
}

}  // namespace
}  // namespace zelto::testing
