#include "host/simulated_memory_pool.h"

#include <gtest/gtest.h>

namespace arealist {
namespace {

TEST(SimulatedMemoryPool, ShrinkingGivesTheSystemWhatBlocksMayReserve) {
  SimulatedMemoryPool memory;
  EXPECT_EQ(memory.poolBytes(), 655360);
  // The start-up shrink: the budget and 16 bytes more go to the system.
  EXPECT_EQ(memory.shrinkPool(589840), 65520);
  EXPECT_EQ(memory.poolBytes(), 65520);
  EXPECT_EQ(memory.systemFreeBytes(), 589840);

  std::byte* block = memory.allocateBlock(589824 / 16);
  ASSERT_NE(block, nullptr);
  block[589823] = std::byte{1};  // real memory, all of it
  EXPECT_EQ(memory.systemFreeBytes(), 16);
  EXPECT_EQ(memory.allocateBlock(2), nullptr);  // more than is left
  std::byte* last = memory.allocateBlock(1);
  ASSERT_NE(last, nullptr);

  EXPECT_TRUE(memory.releaseBlock(block));
  EXPECT_FALSE(memory.releaseBlock(block));  // already given back
  EXPECT_EQ(memory.systemFreeBytes(), 589824);
  EXPECT_TRUE(memory.releaseBlock(last));
}

TEST(SimulatedMemoryPool, NothingIsReservedBeyondWhatWasGivenBack) {
  SimulatedMemoryPool memory;
  EXPECT_EQ(memory.allocateBlock(1), nullptr);
  EXPECT_EQ(memory.shrinkPool(700000), 0);  // no more than the pool holds
  EXPECT_EQ(memory.systemFreeBytes(), 655360);
  EXPECT_EQ(memory.shrinkPool(-5), 0);
  EXPECT_EQ(memory.allocateBlock(655360 / 16 + 1), nullptr);
  std::byte stranger{};
  EXPECT_FALSE(memory.releaseBlock(&stranger));
}

}  // namespace
}  // namespace arealist
