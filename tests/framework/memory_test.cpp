// The host's memory: the budget that refuses blocks past it, and the pools that give back what
// a burst left in them.
#include "framework/services/memory.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zelto::testing
