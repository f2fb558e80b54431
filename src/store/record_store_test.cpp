#include "store/record_store.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/fakes.h"

namespace arealist {
namespace {

struct SetUpResult {
  std::int16_t eCode;
  std::int32_t budget;
};

class RecordStoreTest : public ::testing::Test {
 protected:
  RecordStoreTest() { pool.systemBytes = 2 * 1048576; }

  SetUpResult setUp(std::int32_t budget, std::int16_t highest = kHighestElement,
                    std::int16_t number = kConferenceStore) {
    std::int16_t eCode = -1;
    store.storeControl(kStoreSetUp, number, budget, highest, eCode);
    return {eCode, budget};
  }

  std::int16_t release(std::int16_t number = kConferenceStore) {
    std::int32_t unused = 0;
    std::int16_t eCode = -1;
    store.storeControl(kStoreRelease, number, unused, kHighestElement, eCode);
    return eCode;
  }

  std::int16_t put(std::int16_t element, std::string_view text,
                   std::int16_t number = kConferenceStore) {
    std::int16_t eCode = -1;
    store.storePut(number, element, text, eCode);
    return eCode;
  }

  // The element's whole text, read through a buffer larger than any text here.
  std::string get(std::int16_t element, std::int16_t number = kConferenceStore) {
    std::string buffer(8000, '?');
    std::int16_t length = -1;
    std::int16_t eCode = -1;
    store.storeGet(length, number, element, buffer, eCode);
    EXPECT_EQ(eCode, 0) << "element " << element;
    return buffer.substr(0, static_cast<std::size_t>(length));
  }

  std::int16_t getCode(std::int16_t element, std::int16_t number = kConferenceStore) {
    std::string buffer(40, ' ');
    std::int16_t length = -1;
    std::int16_t eCode = -1;
    store.storeGet(length, number, element, buffer, eCode);
    return eCode;
  }

  FakeMemoryPool pool;
  RecordStore store{pool};
};

TEST_F(RecordStoreTest, SetUpResults) {
  struct Case {
    const char* name;
    std::int16_t number;
    std::int32_t budget;
    std::int16_t highest;
    std::int16_t eCode;
    std::int32_t budgetAfter;
  };
  const Case cases[] = {
      // Index area 10,272 bytes; two full segments and one of 58,656 bytes.
      {"conference store, 200,000", 1, 200000, 2000, 0, 65525 + 65525 + 58646},
      // The run's budget: eight full segments and one of 55,264 bytes.
      {"the run's budget", 1, 589824, 2000, 0, 8 * 65525 + 55254},
      {"store 0", 0, 200000, 2000, 0, 189696},
      {"store 19", 19, 200000, 2000, 0, 189696},
      {"store 20", 20, 200000, 2000, 3, 200000},
      {"store -1", -1, 200000, 2000, 3, 200000},
      {"budget 0", 1, 0, 2000, 6, 0},
      {"budget 0 before the store number", 20, 0, 2000, 6, 0},
      // Index areas of 65,504 and 65,520 bytes: one segment of what remains.
      {"highest element 13,048", 1, 100000, 13048, 0, 34486},
      {"highest element 13,049", 1, 100000, 13049, 0, 34470},
      {"highest element 13,050", 1, 100000, 13050, 7, 100000},
      {"highest element 13,049, small budget", 1, 65506, 13049, 7, 65506},
      {"negative highest element", 1, 100000, -1, 7, 100000},
      {"index equal to the budget", 1, 10261, 2000, 7, 10261},
      {"no unit left after the index", 1, 10262, 2000, 0, 0},
      // A budget one unit above the index leaves a last segment of 16 bytes.
      {"smallest last segment", 1, 10273, 2000, 0, 6},
      {"a part unit counts whole", 1, 10289, 2000, 0, 22},
      {"negative budget", 1, -16, 2000, 1, -16},
      {"budget of 1 MiB", 1, 1048576, 2000, 1, 1048576},
  };
  for (const Case& c : cases) {
    FakeMemoryPool freshPool;
    freshPool.systemBytes = 2 * 1048576;
    RecordStore fresh(freshPool);
    std::int32_t budget = c.budget;
    std::int16_t eCode = -1;
    fresh.storeControl(kStoreSetUp, c.number, budget, c.highest, eCode);
    EXPECT_EQ(eCode, c.eCode) << c.name;
    EXPECT_EQ(budget, c.budgetAfter) << c.name;
  }
}

TEST_F(RecordStoreTest, SystemRefusingTheBlockGivesOne) {
  pool.refuseAllocation = true;
  EXPECT_EQ(setUp(200000).eCode, 1);
  EXPECT_EQ(put(1, "x"), 3);

  pool.refuseAllocation = false;
  pool.systemBytes = 199999;
  EXPECT_EQ(setUp(200000).eCode, 1);
  EXPECT_EQ(pool.allocations, 0);
}

TEST_F(RecordStoreTest, IndexTooLargeKeepsTheBlockForTheRelease) {
  EXPECT_EQ(setUp(300, 2000).eCode, 7);
  EXPECT_EQ(pool.allocations, 1);
  EXPECT_EQ(put(1, "x"), 3);
  EXPECT_EQ(getCode(1), 3);
  EXPECT_EQ(release(), 0);
  EXPECT_EQ(pool.releases, 1);
  EXPECT_TRUE(pool.blocks.empty());
}

TEST_F(RecordStoreTest, SetUpAgainReusesTheBlockAndEmptiesEveryElement) {
  ASSERT_EQ(setUp(200000).eCode, 0);
  ASSERT_EQ(put(1000, "General"), 0);

  // A smaller request reuses the whole block reserved before.
  SetUpResult again = setUp(100000);
  EXPECT_EQ(again.eCode, 0);
  EXPECT_EQ(again.budget, 189696);
  EXPECT_EQ(pool.allocations, 1);
  EXPECT_EQ(get(1000), "");

  // A larger one is refused and leaves the store as it was.
  ASSERT_EQ(put(1000, "General"), 0);
  EXPECT_EQ(setUp(200016).eCode, 1);
  EXPECT_EQ(get(1000), "General");
  EXPECT_EQ(pool.allocations, 1);
}

TEST_F(RecordStoreTest, Release) {
  EXPECT_EQ(release(), 0) << "a store never set up";
  EXPECT_EQ(release(20), 3);

  ASSERT_EQ(setUp(200000).eCode, 0);
  ASSERT_EQ(put(5, "kept"), 0);
  pool.refuseRelease = true;
  EXPECT_EQ(release(), 5);
  EXPECT_EQ(get(5), "kept") << "a refused release leaves the store set up";

  pool.refuseRelease = false;
  EXPECT_EQ(release(), 0);
  EXPECT_TRUE(pool.blocks.empty());
  EXPECT_EQ(put(5, "x"), 3);
  EXPECT_EQ(getCode(5), 3);
  EXPECT_EQ(release(), 0) << "released twice";
  EXPECT_EQ(pool.releases, 1);
}

TEST_F(RecordStoreTest, ElementAndStoreChecks) {
  ASSERT_EQ(setUp(200000).eCode, 0);
  struct Case {
    std::int16_t number;
    std::int16_t element;
    std::int16_t eCode;
  };
  const Case cases[] = {
      {1, 0, 0},  {1, 2000, 0}, {1, 2001, 8}, {1, -1, 8}, {1, -32768, 8},
      {20, 1, 3}, {-1, 1, 3},   {19, 1, 3},   {0, 1, 3},  {20, 2001, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(put(c.element, "text", c.number), c.eCode)
        << "put store " << c.number << " element " << c.element;
    EXPECT_EQ(getCode(c.element, c.number), c.eCode)
        << "get store " << c.number << " element " << c.element;
  }
  EXPECT_EQ(get(0), "text");
  EXPECT_EQ(get(2000), "text");
}

TEST_F(RecordStoreTest, StoresAreIndependent) {
  ASSERT_EQ(setUp(200000, 2000, 1).eCode, 0);
  ASSERT_EQ(setUp(20000, 10, 19).eCode, 0);
  EXPECT_EQ(pool.allocations, 2);
  ASSERT_EQ(put(3, "one", 1), 0);
  ASSERT_EQ(put(3, "nineteen", 19), 0);
  EXPECT_EQ(put(11, "x", 19), 8);
  EXPECT_EQ(get(3, 1), "one");
  EXPECT_EQ(get(3, 19), "nineteen");
  EXPECT_EQ(release(19), 0);
  EXPECT_EQ(get(3, 1), "one");
}

TEST_F(RecordStoreTest, GetBufferRules) {
  ASSERT_EQ(setUp(200000).eCode, 0);
  const std::string line = "General Discussion        - # 001";  // 33 characters
  ASSERT_EQ(line.size(), 33u);
  ASSERT_EQ(put(1001, line), 0);
  ASSERT_EQ(put(1002, ""), 0);

  struct Case {
    std::int16_t element;
    std::size_t bufferSize;
    std::string buffer;
    std::int16_t length;
  };
  const Case cases[] = {
      {5, 40, std::string(40, ' '), 0},     // never written
      {1002, 40, std::string(40, ' '), 0},  // an empty text
      {1001, 40, line + "       ", 33},
      {1001, 33, line, 33},
      {1001, 25, line.substr(0, 25), 25},
      {1001, 0, "", 33},  // an empty buffer: the stored length, nothing copied
      {5, 0, "", 0},
  };
  for (const Case& c : cases) {
    // The buffer starts with other bytes, so blanks must be written, not kept.
    std::string buffer(c.bufferSize, '*');
    std::int16_t length = -1;
    std::int16_t eCode = -1;
    store.storeGet(length, kConferenceStore, c.element, buffer, eCode);
    EXPECT_EQ(eCode, 0);
    EXPECT_EQ(buffer, c.buffer) << "element " << c.element << " buffer " << c.bufferSize;
    EXPECT_EQ(length, c.length) << "element " << c.element << " buffer " << c.bufferSize;
  }
}

TEST_F(RecordStoreTest, TextsKeepEveryByte) {
  ASSERT_EQ(setUp(200000).eCode, 0);
  std::string bytes;
  for (int b = 0; b < 256; ++b) {
    bytes.push_back(static_cast<char>(b));
  }
  ASSERT_EQ(put(7, bytes), 0);
  EXPECT_EQ(get(7), bytes);
}

// Highest element 10: index area 320 bytes; a budget of 384 leaves one segment of 64
// bytes with 54 free.
TEST_F(RecordStoreTest, FirstFitNeedsMoreThanTheCell) {
  struct Case {
    std::size_t length;
    std::int16_t eCode;
  };
  const Case cases[] = {{50, 0}, {51, 10}, {0, 0}};
  for (const Case& c : cases) {
    ASSERT_EQ(setUp(384, 10).eCode, 0);
    EXPECT_EQ(put(1, std::string(c.length, 'a')), c.eCode) << c.length;
  }
}

TEST_F(RecordStoreTest, EmptyTextsTakeNoSpace) {
  ASSERT_EQ(setUp(384, 10).eCode, 0);
  for (std::int16_t element = 0; element <= 10; ++element) {
    ASSERT_EQ(put(element, ""), 0);
  }
  // Two cells of 24 bytes leave 6 free: a third text of 2 bytes (5 bytes) still fits.
  EXPECT_EQ(put(3, std::string(21, 'a')), 0);
  EXPECT_EQ(put(4, std::string(21, 'b')), 0);
  EXPECT_EQ(put(5, "cc"), 0);
  EXPECT_EQ(put(6, "d"), 10);
  EXPECT_EQ(get(5), "cc");
}

TEST_F(RecordStoreTest, NoRoomLeavesTheElementEmpty) {
  ASSERT_EQ(setUp(384, 10).eCode, 0);
  ASSERT_EQ(put(1, std::string(30, 'a')), 0);
  ASSERT_EQ(put(2, std::string(10, 'b')), 0);
  // Freeing element 2's cell leaves 54 - 33 = 21 bytes after compaction: not enough.
  EXPECT_EQ(put(2, std::string(20, 'c')), 10);
  EXPECT_EQ(get(2), "");
  EXPECT_EQ(get(1), std::string(30, 'a'));
  // The space it held is back: a 17-byte text fits.
  EXPECT_EQ(put(3, std::string(17, 'd')), 0);
}

TEST_F(RecordStoreTest, ReplacingInAFullStoreCompactsAndKeepsEveryText) {
  // 200-byte texts take 203-byte cells: 322 in each full segment, 288 in the last.
  ASSERT_EQ(setUp(200000).eCode, 0);
  auto text = [](int element, int round) {
    std::string t = "element " + std::to_string(element) + " round " + std::to_string(round);
    t.resize(200, static_cast<char>('A' + (element + round) % 26));
    return t;
  };
  std::map<int, std::string> expected;
  int element = 0;
  for (;; ++element) {
    std::int16_t eCode = put(static_cast<std::int16_t>(element), text(element, 0));
    if (eCode != 0) {
      EXPECT_EQ(eCode, 10);
      break;
    }
    expected[element] = text(element, 0);
  }
  EXPECT_EQ(element, 322 + 322 + 288);
  EXPECT_EQ(get(static_cast<std::int16_t>(element)), "");

  // Every replacement finds no room until its own segment is compacted.
  std::mt19937 random(7);
  std::vector<int> order;
  for (const auto& [e, t] : expected) {
    order.push_back(e);
  }
  for (int round = 1; round <= 3; ++round) {
    std::shuffle(order.begin(), order.end(), random);
    for (int e : order) {
      ASSERT_EQ(put(static_cast<std::int16_t>(e), text(e, round)), 0) << e;
      expected[e] = text(e, round);
    }
  }
  for (const auto& [e, t] : expected) {
    ASSERT_EQ(get(static_cast<std::int16_t>(e)), t) << e;
  }
}

TEST_F(RecordStoreTest, SortThenCompactionFindsTheRightElements) {
  ASSERT_EQ(setUp(200000).eCode, 0);
  // Elements 1..600 in reverse name order, 200 bytes each, spread over all segments.
  auto text = [](int key, char fill) {
    std::string t = "name " + std::to_string(100000 + key);
    t.resize(200, fill);
    return t;
  };
  std::map<int, std::string> expected;
  for (int e = 1; e <= 600; ++e) {
    ASSERT_EQ(put(static_cast<std::int16_t>(e), text(601 - e, 'a')), 0);
  }
  // Fill the rest of the arena from element 1000 on, until nothing fits.
  int filler = 1000;
  while (put(static_cast<std::int16_t>(filler), text(filler, 'f')) == 0) {
    expected[filler] = text(filler, 'f');
    ++filler;
  }
  std::int16_t eCode = -1;
  store.storeSort(600, kConferenceStore, 1, 1, 11, eCode);
  ASSERT_EQ(eCode, 0);
  for (int e = 1; e <= 600; ++e) {
    expected[e] = text(e, 'a');
  }
  // Replace every other sorted element and every third filler: each put compacts.
  for (int e = 1; e <= 600; e += 2) {
    ASSERT_EQ(put(static_cast<std::int16_t>(e), text(e, 'z')), 0) << e;
    expected[e] = text(e, 'z');
  }
  for (int e = 1000; e < filler; e += 3) {
    ASSERT_EQ(put(static_cast<std::int16_t>(e), text(e, 'y')), 0) << e;
    expected[e] = text(e, 'y');
  }
  for (const auto& [e, t] : expected) {
    ASSERT_EQ(get(static_cast<std::int16_t>(e)), t) << e;
  }
}

}  // namespace
}  // namespace arealist
