// The store keeps every text in the block it reserved at set-up: puts and gets must
// not allocate, also when a put replaces a text, compacts or finds no room. This test
// binary counts every allocation made through the global operator new.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "store/record_store.h"
#include "testing/fakes.h"

namespace {
long allocations = 0;
}  // namespace

void* operator new(std::size_t size) {
  ++allocations;
  if (void* at = std::malloc(size == 0 ? 1 : size)) {
    return at;
  }
  throw std::bad_alloc();
}

void operator delete(void* at) noexcept {
  std::free(at);
}

void operator delete(void* at, std::size_t) noexcept {
  std::free(at);
}

namespace arealist {
namespace {

TEST(StoreAllocationTest, PutsAndGetsAllocateNothing) {
  testing::FakeMemoryPool pool;
  pool.systemBytes = 1048576;
  RecordStore store(pool);
  std::int32_t budget = 200000;
  std::int16_t eCode = -1;
  store.storeControl(kStoreSetUp, kConferenceStore, budget, kHighestElement, eCode);
  ASSERT_EQ(eCode, 0);

  // Texts of 200 bytes fill the store long before element 2000; replacing them then
  // compacts, and one text too large for any segment finds no room.
  const std::string texts[] = {std::string(200, 'a'), std::string(200, 'b'), std::string(40, 'c'),
                               std::string()};
  const std::string tooLarge(65533, 'x');
  std::string buffer(40, ' ');
  std::string emptyBuffer;
  std::vector<std::int16_t> codes(4 * (kHighestElement + 1) + 1, -1);
  std::int16_t length = 0;

  const long before = allocations;
  std::size_t next = 0;
  for (const std::string& text : texts) {
    for (std::int16_t element = 0; element <= kHighestElement; ++element) {
      store.storePut(kConferenceStore, element, text, codes[next]);
      store.storeGet(length, kConferenceStore, element, buffer, eCode);
      store.storeGet(length, kConferenceStore, element, emptyBuffer, eCode);
      ++next;
    }
  }
  store.storePut(kConferenceStore, 1, tooLarge, codes[next]);
  const long made = allocations - before;

  EXPECT_EQ(made, 0);
  EXPECT_EQ(codes[0], 0);
  EXPECT_EQ(codes[kHighestElement], 10) << "the first round must fill the store";
  EXPECT_EQ(codes[next - 1], 0);
  EXPECT_EQ(codes[next], 10);
}

}  // namespace
}  // namespace arealist
