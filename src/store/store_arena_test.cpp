#include "store/store_arena.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace arealist {
namespace {

std::string textOf(const StoreArena& arena, std::uint16_t element) {
  const std::byte* at = arena.text(element);
  if (at == nullptr) {
    return {};
  }
  return std::string(reinterpret_cast<const char*>(at), arena.length(element));
}

TEST(StoreArenaTest, SegmentsOfTheBlock) {
  struct Case {
    std::size_t blockBytes;
    std::uint16_t highest;
    std::vector<std::uint16_t> free;
  };
  const Case cases[] = {
      // Index area 10,272 bytes.
      {200000, 2000, {65525, 65525, 58646}},
      {10272 + 2 * 65536, 2000, {65525, 65525}},
      {10272 + 65536 + 16, 2000, {65525, 6}},
      {10272, 2000, {}},
      // Highest element 0: index area 272 bytes.
      {272 + 64, 0, {54}},
  };
  for (const Case& c : cases) {
    std::vector<std::byte> block(c.blockBytes, std::byte{0xAA});
    StoreArena arena;
    std::int32_t available = arena.layOut(block.data(), block.size(), c.highest);
    std::int32_t sum = 0;
    ASSERT_EQ(arena.segmentCount(), c.free.size()) << c.blockBytes;
    for (std::uint16_t s = 0; s < arena.segmentCount(); ++s) {
      EXPECT_EQ(arena.segmentFree(s), c.free[s]) << c.blockBytes << " segment " << s;
      sum += c.free[s];
    }
    EXPECT_EQ(available, sum);
    for (std::uint16_t e = 0; e <= c.highest; ++e) {
      ASSERT_EQ(arena.length(e), 0) << "element " << e << " starts empty";
    }
  }
}

// Laying the store out writes its index and nothing else: a segment's pages are first
// touched by the first text placed there, so a block given by the host uncleared stays
// out of the resident memory until it is used.
TEST(StoreArenaTest, LayingOutTouchesOnlyTheIndex) {
  std::vector<std::byte> block(10272 + 3 * 65536, std::byte{0xAA});
  StoreArena arena;
  arena.layOut(block.data(), block.size(), 2000);
  ASSERT_EQ(arena.segmentCount(), 3);
  EXPECT_EQ(std::count(block.begin() + 10272, block.end(), std::byte{0xAA}), 3 * 65536);
  ASSERT_TRUE(arena.place(7, "in the first segment"));
  EXPECT_EQ(std::count(block.begin() + 10272 + 65536, block.end(), std::byte{0xAA}),
            2 * 65536);
}

TEST(StoreArenaTest, CellsAreAppendedFirstFit) {
  // Highest element 10 (index area 320 bytes): a full segment and one of 64 bytes.
  std::vector<std::byte> block(320 + 65536 + 64);
  StoreArena arena;
  arena.layOut(block.data(), block.size(), 10);
  ASSERT_EQ(arena.segmentCount(), 2);
  EXPECT_EQ(arena.segmentFree(1), 54);

  ASSERT_TRUE(arena.place(1, std::string(65519, 'a')));  // a cell of 65,522 bytes
  EXPECT_EQ(arena.segmentFree(0), 3);
  ASSERT_TRUE(arena.place(2, "b"));  // 3 free is not more than 4: the second segment
  EXPECT_EQ(arena.segmentFree(0), 3);
  EXPECT_EQ(arena.segmentFree(1), 50);
  EXPECT_FALSE(arena.place(3, std::string(47, 'c')));
  EXPECT_EQ(arena.length(3), 0);
  EXPECT_TRUE(arena.place(3, std::string(46, 'c')));
  EXPECT_EQ(arena.segmentFree(1), 1);
  EXPECT_EQ(textOf(arena, 1), std::string(65519, 'a'));
}

TEST(StoreArenaTest, CompactionKeepsTheOrderAndTheTexts) {
  std::vector<std::byte> block(320 + 112);  // one segment, 102 free
  StoreArena arena;
  arena.layOut(block.data(), block.size(), 10);
  ASSERT_EQ(arena.segmentFree(0), 102);
  const std::string texts[] = {"one", "two two", "three three three", "four", "five five"};
  for (std::uint16_t e = 0; e < 5; ++e) {
    ASSERT_TRUE(arena.place(static_cast<std::uint16_t>(e + 1), texts[e]));
  }
  // 3+3, 3+7, 3+17, 3+4, 3+9 = 55 bytes used.
  ASSERT_EQ(arena.segmentFree(0), 47);
  arena.clear(2);
  arena.clear(4);
  EXPECT_EQ(arena.segmentFree(0), 47) << "freeing leaves a gap";
  // 47 free is not enough for 44 + 3; compaction recovers the 17 bytes of the gaps.
  ASSERT_TRUE(arena.place(7, std::string(44, 'x')));
  EXPECT_EQ(arena.segmentFree(0), 102 - 38 - 47);
  EXPECT_EQ(textOf(arena, 1), "one");
  EXPECT_EQ(textOf(arena, 3), "three three three");
  EXPECT_EQ(textOf(arena, 5), "five five");
  EXPECT_EQ(textOf(arena, 7), std::string(44, 'x'));
  // The cells that stayed are still in their old order, ahead of the new one.
  EXPECT_LT(arena.text(1), arena.text(3));
  EXPECT_LT(arena.text(3), arena.text(5));
  EXPECT_LT(arena.text(5), arena.text(7));
}

TEST(StoreArenaTest, SwapKeepsTheOwnersForCompaction) {
  std::vector<std::byte> block(320 + 112);
  StoreArena arena;
  arena.layOut(block.data(), block.size(), 10);
  ASSERT_TRUE(arena.place(1, "gap"));
  ASSERT_TRUE(arena.place(2, "alpha"));
  ASSERT_TRUE(arena.place(3, "beta"));
  arena.swap(2, 3);
  arena.swap(3, 9);  // with an empty element
  arena.swap(4, 4);
  EXPECT_EQ(textOf(arena, 2), "beta");
  EXPECT_EQ(textOf(arena, 9), "alpha");
  EXPECT_EQ(arena.length(3), 0);
  arena.clear(1);
  // 81 bytes are free, 87 after compaction: only compaction makes room for 80 + 3,
  // and it moves both swapped cells.
  ASSERT_TRUE(arena.place(5, std::string(80, 'z')));
  EXPECT_EQ(textOf(arena, 2), "beta");
  EXPECT_EQ(textOf(arena, 9), "alpha");
}

}  // namespace
}  // namespace arealist
