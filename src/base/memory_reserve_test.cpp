#include "base/memory_reserve.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <new>

namespace arealist {
namespace {

// A size no heap can give (volatile, so the compiler does not judge the call).
volatile std::size_t impossibleSize = std::numeric_limits<std::size_t>::max() / 2;

void allocateTheImpossible() {
  void* never = ::operator new(impossibleSize);
  ::operator delete(never);
}

TEST(MemoryReserve, TheFirstFailedAllocationGivesTheReserveBackAndThrows) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator reports a failed allocation itself";
#endif
  const std::new_handler before = std::get_new_handler();
  MemoryReserve reserve(4096);
  ASSERT_TRUE(reserve.held());
  EXPECT_NE(std::get_new_handler(), before);
  EXPECT_THROW(allocateTheImpossible(), std::bad_alloc);
  EXPECT_FALSE(reserve.held());
  EXPECT_EQ(std::get_new_handler(), before);
  // A later failure is the run time's own std::bad_alloc.
  EXPECT_THROW(allocateTheImpossible(), std::bad_alloc);
}

TEST(MemoryReserve, ClosingPutsTheEarlierHandlerBack) {
  const std::new_handler before = std::get_new_handler();
  {
    MemoryReserve reserve;
    EXPECT_TRUE(reserve.held());
  }
  EXPECT_EQ(std::get_new_handler(), before);
}

}  // namespace
}  // namespace arealist
