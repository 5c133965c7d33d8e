#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "framework/services/process_host_services.h"
#include "tests/support/wait_until.h"

namespace zelto::testing {
namespace {

class LockTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(host_->Vtbl->CreateLock(host_, &lock_), 0u); }
  zelog::IHostServices* host_ = ProcessHostServices();
  zelog::HostLock lock_ = nullptr;
};

TEST_F(LockTest, HolderMayDestroyIt) {
  ASSERT_EQ(host_->Vtbl->AcquireLock(host_, lock_, 1), 0u);
  host_->Vtbl->DestroyLock(host_, lock_);  // ASan and the mutex checks of TSan catch a misuse
}

TEST_F(LockTest, ExcludesOtherThreadsUntilReleased) {
  ASSERT_EQ(host_->Vtbl->AcquireLock(host_, lock_, 1), 0u);
  std::atomic<bool> tried{false};
  std::atomic<bool> entered{false};
  std::thread other([&] {
    EXPECT_EQ(host_->Vtbl->AcquireLock(host_, lock_, 0), zelog::HOST_E_TIMEOUT);
    tried.store(true);
    ASSERT_EQ(host_->Vtbl->AcquireLock(host_, lock_, 1), 0u);
    entered.store(true);
    host_->Vtbl->ReleaseLock(host_, lock_);
  });
  ASSERT_TRUE(WaitUntil([&] { return tried.load(); }));
  EXPECT_FALSE(entered.load());
  host_->Vtbl->ReleaseLock(host_, lock_);
  other.join();
  EXPECT_TRUE(entered.load());
  host_->Vtbl->DestroyLock(host_, lock_);
}

TEST_F(LockTest, HolderMayAcquireAgainAndNeedsAReleaseForEach) {
  ASSERT_EQ(host_->Vtbl->AcquireLock(host_, lock_, 1), 0u);
  ASSERT_EQ(host_->Vtbl->AcquireLock(host_, lock_, 0), 0u);
  host_->Vtbl->ReleaseLock(host_, lock_);
  std::thread([&] {
    EXPECT_EQ(host_->Vtbl->AcquireLock(host_, lock_, 0), zelog::HOST_E_TIMEOUT);
  }).join();
  host_->Vtbl->ReleaseLock(host_, lock_);
  std::thread([&] {
    EXPECT_EQ(host_->Vtbl->AcquireLock(host_, lock_, 0), 0u);
    host_->Vtbl->ReleaseLock(host_, lock_);
  }).join();
  host_->Vtbl->DestroyLock(host_, lock_);
}

TEST_F(LockTest, ReleaseByAnotherThreadLeavesItHeld) {
  ASSERT_EQ(host_->Vtbl->AcquireLock(host_, lock_, 1), 0u);
  std::thread([&] {
    host_->Vtbl->ReleaseLock(host_, lock_);
    EXPECT_EQ(host_->Vtbl->AcquireLock(host_, lock_, 0), zelog::HOST_E_TIMEOUT);
  }).join();
  host_->Vtbl->DestroyLock(host_, lock_);
}

// Holders that keep the lock past the spin make the others sleep, several at once: each
// sleeper that wakes must still find the lock free before it goes in, and must see what the
// holders before it wrote (TSan checks the plain counter).
TEST_F(LockTest, SeveralSleepersGoInOneAtATime) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 40;
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  int entries = 0;  // guarded by the lock under test
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < kRounds; ++round) {
        ASSERT_EQ(host_->Vtbl->AcquireLock(host_, lock_, 1), 0u);
        if (inside.fetch_add(1) != 0) overlapped.store(true);
        ++entries;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        inside.fetch_sub(1);
        host_->Vtbl->ReleaseLock(host_, lock_);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_FALSE(overlapped.load());
  EXPECT_EQ(entries, kThreads * kRounds);
  host_->Vtbl->DestroyLock(host_, lock_);
}

// A sleeper woken by the release may take the lock and destroy it at once, while the release
// may still be on its way out; ASan and TSan catch a release that touches the lock after that.
TEST_F(LockTest, AWokenSleeperMayDestroyTheLockAtOnce) {
  host_->Vtbl->DestroyLock(host_, lock_);
  for (int round = 0; round < 100; ++round) {
    zelog::HostLock lock = nullptr;
    ASSERT_EQ(host_->Vtbl->CreateLock(host_, &lock), 0u);
    ASSERT_EQ(host_->Vtbl->AcquireLock(host_, lock, 1), 0u);
    std::atomic<bool> trying{false};
    std::thread sleeper([&] {
      trying.store(true);
      EXPECT_EQ(host_->Vtbl->AcquireLock(host_, lock, 1), 0u);
      host_->Vtbl->ReleaseLock(host_, lock);
      host_->Vtbl->DestroyLock(host_, lock);
    });
    while (!trying.load()) std::this_thread::yield();
    // Past the spin, mostly, so that the release has a sleeper to wake.
    std::this_thread::sleep_for(std::chrono::microseconds(300));
    host_->Vtbl->ReleaseLock(host_, lock);
    sleeper.join();
  }
}

}  // namespace
}  // namespace zelto::testing
