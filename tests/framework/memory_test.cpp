// The host's memory: the budget that refuses blocks past it, and the pools that give back what
// a burst left in them.
#include "framework/services/memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

namespace zelto::testing {
namespace {

// The budget is the whole process's: every test here sets it back.
struct BudgetGuard {
  explicit BudgetGuard(std::size_t bytes) { SetHostMemoryBudget(bytes); }
  ~BudgetGuard() { SetHostMemoryBudget(0); }
};

TEST(HostMemoryTest, ABudgetRefusesBlocksPastItAndTakesThemBackWhenFreed) {
  constexpr std::size_t kBudget = 64 * 1024;
  std::vector<void*> blocks;
  {
    BudgetGuard budget(kBudget);
    const std::size_t before = HostMemoryInUse();
    for (void* block; (block = AllocateHostBlock(100)) != nullptr;) {
      blocks.push_back(block);
      ASSERT_LE(blocks.size(), kBudget / 100) << "the budget let more through than it holds";
    }
    EXPECT_GE(blocks.size(), kBudget / 256 / 2);
    EXPECT_LE(HostMemoryInUse(), kBudget);
    // Filled up to the last block that fits, one that fills it exactly included.
    const std::size_t perBlock = (HostMemoryInUse() - before) / blocks.size();
    EXPECT_GT(HostMemoryInUse() - before + perBlock, kBudget) << "room for a block was refused";
    EXPECT_EQ(AllocateHostBlock(kBudget + 1), nullptr);
    // A block that does not fit is refused while smaller ones still fit.
    FreeHostBlock(blocks.back());
    blocks.pop_back();
    void* again = AllocateHostBlock(100);
    ASSERT_NE(again, nullptr);
    blocks.push_back(again);
    for (void* block : blocks) FreeHostBlock(block);
    EXPECT_EQ(HostMemoryInUse(), before);
    blocks.clear();
  }
  // Without a budget nothing is refused, and blocks from before the budget free cleanly.
  void* large = AllocateHostBlock(4 * kBudget);
  ASSERT_NE(large, nullptr);
  FreeHostBlock(large);
}

TEST(HostMemoryTest, PoolsGiveBackWhatABurstLeftWithinTwoTrims) {
  TrimHostBlockPools();
  TrimHostBlockPools();
  std::vector<void*> burst;
  for (int i = 0; i < 1000; ++i) burst.push_back(AllocateHostBlock(40));
  for (void* block : burst) FreeHostBlock(block);
  // The first trim sees that the blocks were needed until now; the second that they were not
  // since. (Sanitizer builds pool nothing: every block goes straight back to malloc.)
  const std::size_t first = TrimHostBlockPools();
  const std::size_t second = TrimHostBlockPools();
  EXPECT_EQ(first + second == 0, !BlocksArePooled());
  if (BlocksArePooled()) {
    EXPECT_GE(first + second, 1000u * 64);
  }
  EXPECT_EQ(TrimHostBlockPools(), 0u);
}

// A trim gives back only the blocks nobody took since the trim before: a burst that used them
// keeps them for the next one.
TEST(HostMemoryTest, ATrimKeepsTheBlocksTakenSinceTheLastOne) {
  if (!BlocksArePooled()) GTEST_SKIP() << "sanitizer builds pool nothing";
  TrimHostBlockPools();
  TrimHostBlockPools();
  const auto burst = [] {
    std::vector<void*> blocks;
    for (int i = 0; i < 1000; ++i) blocks.push_back(AllocateHostBlock(40));
    for (void* block : blocks) FreeHostBlock(block);
  };
  burst();
  EXPECT_EQ(TrimHostBlockPools(), 0u) << "the burst had just made every pooled block";
  burst();
  EXPECT_EQ(TrimHostBlockPools(), 0u) << "the second burst took every pooled block again";
  EXPECT_GE(TrimHostBlockPools(), 1000u * 64) << "nobody took them since the last trim";
}

// Blocks go back to a pool on one thread and come out on another; TSan sees the pool's lock
// order every move of a block.
TEST(HostMemoryTest, ThreadsShareThePoolsSafely) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      std::vector<unsigned char*> held;
      for (int i = 0; i < 2000; ++i) {
        auto* block = static_cast<unsigned char*>(AllocateHostBlock(40));
        ASSERT_NE(block, nullptr);
        std::memset(block, t + 1, 40);
        held.push_back(block);
        if (held.size() == 8) {
          for (unsigned char* kept : held) {
            EXPECT_TRUE(
                std::all_of(kept, kept + 40, [&](unsigned char byte) { return byte == t + 1; }));
            FreeHostBlock(kept);
          }
          held.clear();
        }
      }
      for (unsigned char* kept : held) FreeHostBlock(kept);
    });
  }
  for (std::thread& thread : threads) thread.join();
}

// Every size up to past the largest class, twice: the second round takes the blocks the first
// gave back to the pools. Each block holds all the bytes it was asked for, without sharing one
// with another block: the blocks lie apart, and a block filled after its neighbours spoils none
// of their bytes, whichever order they are filled in.
TEST(HostMemoryTest, PooledBlocksHoldTheirWholeSizeAndAreNeverHandedOutTwice) {
  constexpr std::uint32_t kLargestSize = 2200;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::pair<unsigned char*, std::uint32_t>> blocks;
    for (std::uint32_t size = 0; size <= kLargestSize; ++size) {
      auto* block = static_cast<unsigned char*>(AllocateHostBlock(size));
      ASSERT_NE(block, nullptr) << size;
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignof(std::max_align_t), 0u) << size;
      blocks.emplace_back(block, size);
    }
    const auto pattern = [](std::size_t index) {
      return static_cast<unsigned char>(index * 7 + 1);
    };
    const auto fillAndCheck = [&](bool backwards) {
      for (std::size_t n = 0; n < blocks.size(); ++n) {
        const std::size_t index = backwards ? blocks.size() - 1 - n : n;
        std::memset(blocks[index].first, pattern(index), blocks[index].second);
      }
      for (std::size_t index = 0; index < blocks.size(); ++index) {
        const auto [block, size] = blocks[index];
        const bool whole = std::all_of(block, block + size,
                                       [&](unsigned char byte) { return byte == pattern(index); });
        EXPECT_TRUE(whole) << "a block of " << size << " bytes was written into";
      }
    };
    fillAndCheck(false);
    fillAndCheck(true);
    std::vector<std::pair<unsigned char*, std::uint32_t>> byAddress = blocks;
    std::sort(byAddress.begin(), byAddress.end());
    for (std::size_t index = 1; index < byAddress.size(); ++index) {
      const auto [before, size] = byAddress[index - 1];
      EXPECT_LE(before + std::max<std::uint32_t>(size, 1), byAddress[index].first)
          << "blocks of " << size << " and " << byAddress[index].second << " bytes overlap";
    }
    for (const auto& [block, size] : blocks) FreeHostBlock(block);
  }
}

}  // namespace
}  // namespace zelto::testing
