#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "framework/services/events.h"
#include "framework/services/process_host_services.h"
#include "tests/support/wait_until.h"

namespace zelto::testing {
namespace {

using zelog::HostEvent;

constexpr std::uint32_t kShort = 10'000;      // 1 ms
constexpr std::uint32_t kLong = 300'000'000;  // 30 s: only ever reached when something is wrong

class EventTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(host_->Vtbl->CreateEvent(host_, 0, &event_), 0u); }
  void TearDown() override { host_->Vtbl->DestroyEvent(host_, event_); }
  zelog::StatusCode Wait(std::uint32_t timeout) {
    return host_->Vtbl->WaitEvent(host_, event_, timeout, 0);
  }
  void Set() { ASSERT_EQ(host_->Vtbl->SetEvent(host_, event_, 0), 0u); }

  zelog::IHostServices* host_ = ProcessHostServices();
  HostEvent event_ = nullptr;
};

TEST_F(EventTest, StartsUnsignalledAndTimesOut) { EXPECT_EQ(Wait(kShort), zelog::HOST_E_TIMEOUT); }

TEST_F(EventTest, SetBeforeWaitSatisfiesOneWaitThenResets) {
  Set();
  Set();  // a second set before any wait does not count twice
  EXPECT_EQ(Wait(kShort), 0u);
  EXPECT_EQ(Wait(kShort), zelog::HOST_E_TIMEOUT);
}

TEST_F(EventTest, ResetClearsASignal) {
  Set();
  EXPECT_EQ(host_->Vtbl->ResetEvent(host_, event_, 0), 0u);
  EXPECT_EQ(Wait(kShort), zelog::HOST_E_TIMEOUT);
}

TEST_F(EventTest, EachSetReleasesExactlyOneOfSeveralWaiters) {
  constexpr int kWaiters = 4;
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < kWaiters; ++i) {
    waiters.emplace_back([&] {
      if (Wait(kLong) == 0) released.fetch_add(1);
    });
  }
  for (int round = 1; round <= kWaiters; ++round) {
    Set();
    // Wait for the one released waiter; nobody else may pass on the same signal.
    ASSERT_TRUE(WaitUntil([&] { return released.load() >= round; }));
    EXPECT_EQ(released.load(), round);
  }
  for (auto& waiter : waiters) waiter.join();
  EXPECT_EQ(released.load(), kWaiters);
  EXPECT_EQ(Wait(kShort), zelog::HOST_E_TIMEOUT);
}

// Right after a signal was taken, waiters poll instead of sleeping: several of them see the
// next signal at once, and still only one may take it.
TEST_F(EventTest, PollingWaitersTakeEachSignalOnce) {
  constexpr int kWaiters = 4;
  constexpr std::uint32_t kPoll = 20'000;  // 2 ms, within the busy poll
  for (int round = 0; round < 200; ++round) {
    Set();
    ASSERT_EQ(Wait(kShort), 0u);  // a signal just taken: the waiters below poll
    std::atomic<int> started{0};
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i) {
      waiters.emplace_back([&] {
        started.fetch_add(1);
        if (Wait(kPoll) == 0) released.fetch_add(1);
      });
    }
    while (started.load() != kWaiters) std::this_thread::yield();
    Set();
    for (auto& waiter : waiters) waiter.join();
    // A slow round may have let every poll run out first: then the signal is still there.
    const int leftOver = Wait(0) == 0 ? 1 : 0;
    ASSERT_EQ(released.load() + leftOver, 1) << "round " << round;
  }
}

// The waiter a set wakes may destroy the event at once, while the set may still be on its way
// out; ASan and TSan catch a set that touches the event after that.
TEST_F(EventTest, AWokenWaiterMayDestroyTheEventAtOnce) {
  for (int round = 0; round < 200; ++round) {
    HostEvent event = nullptr;
    ASSERT_EQ(host_->Vtbl->CreateEvent(host_, 0, &event), 0u);
    std::atomic<bool> waiting{false};
    std::thread waiter([&] {
      waiting.store(true);
      EXPECT_EQ(host_->Vtbl->WaitEvent(host_, event, kLong, 0), 0u);
      host_->Vtbl->DestroyEvent(host_, event);
    });
    while (!waiting.load()) std::this_thread::yield();
    // Long enough, mostly, for the waiter to be asleep, so the set has one to wake.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    EXPECT_EQ(host_->Vtbl->SetEvent(host_, event, 0), 0u);
    waiter.join();
  }
}

// A waiter that took a signal a moment ago polls (spinning, then napping) before it sleeps:
// whichever part of the wait a set falls in, exactly that one signal is taken, and a poll
// longer than the wait's own timeout ends with the timeout.
TEST_F(EventTest, EveryPollWindowTakesEachSignalOnceAndKeepsTheTimeout) {
  using std::chrono::microseconds;
  const microseconds windows[] = {microseconds(0), microseconds(50), microseconds(5'000),
                                  kLongestEventPoll};
  const microseconds setAfter[] = {microseconds(0), microseconds(20), microseconds(300),
                                   microseconds(8'000)};
  for (const microseconds window : windows) {
    SCOPED_TRACE(window.count());
    SetHostEventPoll(window);
    EXPECT_EQ(HostEventPoll(), window);
    for (const microseconds delay : setAfter) {
      SCOPED_TRACE(delay.count());
      Set();
      ASSERT_EQ(Wait(kShort), 0u);  // a signal just taken: the next wait polls
      std::thread setter([&] {
        std::this_thread::sleep_for(delay);
        Set();
      });
      EXPECT_EQ(Wait(kLong), 0u);
      setter.join();
      EXPECT_EQ(Wait(0), zelog::HOST_E_TIMEOUT);
    }
    Set();
    ASSERT_EQ(Wait(kShort), 0u);
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(Wait(kShort), zelog::HOST_E_TIMEOUT);
    // 1 ms asked for; the whole poll would be up to a second.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(500));
  }
  SetHostEventPoll(kLongestEventPoll + microseconds(1));
  EXPECT_EQ(HostEventPoll(), kLongestEventPoll);
  SetHostEventPoll(kDefaultEventPoll);
}

TEST_F(EventTest, NullEventIsRefused) {
  EXPECT_EQ(host_->Vtbl->CreateEvent(host_, 0, nullptr), zelog::HOST_E_INVALID_PARAMETER);
  EXPECT_EQ(host_->Vtbl->WaitEvent(host_, nullptr, kShort, 0), zelog::HOST_E_INVALID_PARAMETER);
  EXPECT_EQ(host_->Vtbl->SetEvent(host_, nullptr, 0), zelog::HOST_E_INVALID_PARAMETER);
  EXPECT_EQ(host_->Vtbl->ResetEvent(host_, nullptr, 0), zelog::HOST_E_INVALID_PARAMETER);
}

}  // namespace
}  // namespace zelto::testing
