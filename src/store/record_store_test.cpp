/*
 * Exercises RecordStore through its public operations, against a fake memory pool that can refuse
 * to hand out or take back blocks. The fixture wraps each operation in a helper returning its
 * ECode, so tests read as sequences of requests and expected codes. Early tests fix codes and byte
 * counts at exact limits; later ones fill the store until puts succeed only by compacting. The
 * last test sends random requests to the store and to StoreModel, which predicts each put's code
 * from sizes alone, and compares the contents. Most tests must set a store up before they put or
 * get.
 */
#include "store/record_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "testing/fakes.h"

namespace arealist {
namespace {

// Both outputs of a set-up: on ECode 0 the budget is the bytes available for texts, on a refusal
// it is the number that was asked for.
struct SetUpResult {
  std::int16_t eCode;
  std::int32_t budget;
};

class RecordStoreTest : public ::testing::Test {
 protected:
  // Two MiB is above the largest budget the store accepts (1,048,575 bytes), so a refusal for size
  // comes from the store's own rules unless a test lowers this figure.
  RecordStoreTest() { pool.systemBytes = 2 * 1048576; }

  SetUpResult setUp(std::int32_t budget, std::int16_t highest = kHighestElement,
                    std::int16_t number = kConferenceStore) {
    // No operation reports -1, so an ECode that the store failed to set cannot pass for a result.
    std::int16_t eCode = -1;
    // The budget parameter is the helper's own copy; storeControl overwrites it through the
    // reference, which is why it is returned with the code.
    store.storeControl(kStoreSetUp, number, budget, highest, eCode);
    return {eCode, budget};
  }

  std::int16_t release(std::int16_t number = kConferenceStore) {
    std::int32_t unused = 0;
    std::int16_t eCode = -1;
    // A release reads neither the budget nor the highest element; both are passed only because
    // set-up and release share one signature.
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
    std::string buffer(30000, '?');
    std::int16_t length = -1;
    std::int16_t eCode = -1;
    store.storeGet(length, number, element, buffer, eCode);
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void. After a failed
    // get the length is still -1, which becomes a huge count, so the caller compares against all
    // 30,000 question marks and fails too.
    EXPECT_EQ(eCode, 0) << "element " << element;
    return buffer.substr(0, static_cast<std::size_t>(length));
  }

  // For gets that are expected to fail: it returns the code without checking it, where get() would
  // record a failure.
  std::int16_t getCode(std::int16_t element, std::int16_t number = kConferenceStore) {
    std::string buffer(40, ' ');
    std::int16_t length = -1;
    std::int16_t eCode = -1;
    store.storeGet(length, number, element, buffer, eCode);
    return eCode;
  }

  // Declared before the store, which keeps a reference to it: members are built in this order and
  // destroyed in reverse.
  testing::FakeMemoryPool pool;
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
  // Budgets round up to 16-byte units before the index area and the last segment's 10 bytes come
  // off: 10,289 gives 644 units or 10,304 bytes, less 10,272 leaves 32, less 10 leaves 22. The
  // index test uses the unrounded budget and needs it strictly larger: 10,261 is refused, while
  // 10,262 passes with no byte left for texts.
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
    // A new pool and store for each case, since a block kept from an earlier case would be reused
    // whole and change both the codes and the budgets.
    testing::FakeMemoryPool freshPool;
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
  // One byte short: 200,000 bytes are exactly 12,500 units, and the store asks for all of them in
  // one block.
  pool.systemBytes = 199999;
  EXPECT_EQ(setUp(200000).eCode, 1);
  EXPECT_EQ(pool.allocations, 0);
}

TEST_F(RecordStoreTest, IndexTooLargeKeepsTheBlockForTheRelease) {
  // The block is reserved before the index is checked, so this refusal leaves an allocation behind
  // although the store cannot be used. Only the release gives it back.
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
  // The same figure as for 200,000 bytes: the layout follows the 12,500 units of the kept block,
  // not the smaller request.
  EXPECT_EQ(again.budget, 189696);
  EXPECT_EQ(pool.allocations, 1);
  EXPECT_EQ(get(1000), "");

  // A larger one is refused and leaves the store as it was.
  ASSERT_EQ(put(1000, "General"), 0);
  // 200,016 bytes are 12,501 units, one more than the block has. The size is compared before the
  // store is marked unusable, so the texts survive.
  EXPECT_EQ(setUp(200016).eCode, 1);
  EXPECT_EQ(get(1000), "General");
  EXPECT_EQ(pool.allocations, 1);
}

// A set-up refused with 6 or 1 leaves a store that was set up as it was; one refused
// with 7 has emptied it and leaves it unusable until the release.
TEST_F(RecordStoreTest, RefusedSetUpOfAStoreInUse) {
  ASSERT_EQ(setUp(200000).eCode, 0);
  ASSERT_EQ(put(1000, "General"), 0);
  EXPECT_EQ(setUp(0).eCode, 6);
  EXPECT_EQ(get(1000), "General");
  EXPECT_EQ(setUp(300000).eCode, 1);
  EXPECT_EQ(get(1000), "General");

  // Highest element 13,050 means 13,051 elements, one above the limit. The block is large enough,
  // so set-up gets past the point where the old contents are given up.
  EXPECT_EQ(setUp(200000, 13050).eCode, 7);
  EXPECT_EQ(getCode(1000), 3);
  EXPECT_EQ(put(1000, "General"), 3);
  EXPECT_EQ(release(), 0);
  EXPECT_EQ(pool.releases, 1);
  EXPECT_TRUE(pool.blocks.empty());
}

TEST_F(RecordStoreTest, Release) {
  // With no block held, the pool is not asked and the release succeeds. The second release further
  // down takes the same path, which is why the count of releases stays at 1.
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
  // Element numbers are compared as unsigned: -1 becomes 65,535 and -32,768 becomes 32,768, both
  // above 2,000. The store is checked first, so store 20 with element 2,001 gives 3 and not 8.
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
  // Element 11 is valid in store 1 but above the highest element, 10, of store 19: each store has
  // its own limit.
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
  // Includes byte 0, so a text must be carried by its length and not end at the first zero.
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
  // A cell is the text and 3 bytes more, and the free space must be larger than the cell: 50 bytes
  // make 53, below 54, but 51 make exactly 54 and are refused.
  const Case cases[] = {{50, 0}, {51, 10}, {0, 0}};
  for (const Case& c : cases) {
    // Setting up again empties the store, so each length meets the full 54 bytes.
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
  // The 5-byte cell left 1 byte free; one character needs a cell of 4. No cell has been freed, so
  // there is nothing to win back by compaction.
  EXPECT_EQ(put(6, "d"), 10);
  EXPECT_EQ(get(5), "cc");
}

TEST_F(RecordStoreTest, NoRoomLeavesTheElementEmpty) {
  ASSERT_EQ(setUp(384, 10).eCode, 0);
  ASSERT_EQ(put(1, std::string(30, 'a')), 0);
  // The two cells take 33 and 13 bytes, leaving 8 of the 54. The next put needs 23, more than the
  // 21 free after compaction, and by then the old text is already gone.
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
  // The fill letter changes with the element and the round, so a text from a neighbouring element
  // or the previous round does not compare equal.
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
  // Full segments have 65,525 bytes for cells and the last 58,646, so 322 and 288 cells leave 159
  // and 182 bytes. Both are below the 203 of another cell.
  EXPECT_EQ(element, 322 + 322 + 288);
  EXPECT_EQ(get(static_cast<std::int16_t>(element)), "");

  // Every replacement finds no room until its own segment is compacted.
  std::mt19937 random(7);
  std::vector<int> order;
  for (const auto& [e, t] : expected) {
    order.push_back(e);
  }
  for (int round = 1; round <= 3; ++round) {
    // A shuffled order frees cells in the middle of a segment, so compaction has to move the texts
    // behind them.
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
    // Adding 100,000 keeps every number at six digits, so byte order is number order and the 11
    // characters "name 100001" are the whole sort key.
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
  // Ascending by the first 11 characters. Element e held name 601 - e, so afterwards it must hold
  // name e; the later compactions must then match each cell with its element's new number.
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

// A model of the store that knows nothing of its bytes: each segment's size, the end of
// its used part, the bytes of the cells still in use and its freed flag, and each
// element's text and segment.
class StoreModel {
 public:
  // The sizes are those of the segments in order; the element count includes element 0, so it is
  // the highest element plus 1.
  explicit StoreModel(std::vector<std::size_t> sizes, std::size_t elements)
      : sizes_(std::move(sizes)), elements_(elements) {
    reset();
  }

  // Mirrors a successful set-up: every segment and element is empty again. The compaction and
  // refusal counters are kept, so they add up over the whole run.
  void reset() {
    segments_.assign(sizes_.size(), Segment{});
    for (std::size_t k = 0; k < sizes_.size(); ++k) {
      segments_[k].size = sizes_[k];
    }
    elements_.assign(elements_.size(), Element{});
  }

  std::int32_t available() const {
    std::int32_t sum = 0;
    for (const Segment& segment : segments_) {
      sum += static_cast<std::int32_t>(segment.size - 10);
    }
    return sum;
  }

  // The ECode a put should give, with the model updated.
  std::int16_t put(std::size_t element, const std::string& text) {
    Element& e = elements_[element];
    if (!e.text.empty()) {
      // Only the live count drops. The end stays where it is, so the freed bytes cannot be used
      // until the segment is compacted.
      segments_[e.segment].live -= e.text.size() + 3;
      segments_[e.segment].freed = true;
    }
    e = Element{};
    if (text.empty()) {
      return 0;
    }
    std::size_t cell = text.size() + 3;
    // First pass: the lowest segment whose tail has room takes the text, and nothing is compacted
    // while such a segment exists.
    for (std::size_t k = 0; k < segments_.size(); ++k) {
      if (segments_[k].size - segments_[k].end > cell) {
        return take(k, element, text);
      }
    }
    // Second pass: segments with freed cells are compacted in order, up to the first that then has
    // room. One compacted without success stays compacted. Example: size 64, end 56, live 33 and a
    // 23-byte cell: the end moves to 43, 21 bytes are free, and the put is refused.
    for (std::size_t k = 0; k < segments_.size(); ++k) {
      if (segments_[k].freed) {
        ++compactions;
        segments_[k].end = 10 + segments_[k].live;
        segments_[k].freed = false;
        if (segments_[k].size - segments_[k].end > cell) {
          return take(k, element, text);
        }
      }
    }
    ++refusals;
    return 10;
  }

  const std::string& text(std::size_t element) const { return elements_[element].text; }

  // Elements 1..count now hold these texts, each one moved from another element.
  void reorder(const std::vector<std::string>& texts) {
    // Collected in full before anything is written back, because later searches still read the old
    // order.
    std::vector<Element> moved;
    for (const std::string& t : texts) {
      Element found;
      for (std::size_t e = 1; e <= texts.size() && !t.empty(); ++e) {
        if (elements_[e].text == t) {
          found = elements_[e];
        }
      }
      moved.push_back(found);
    }
    for (std::size_t k = 0; k < moved.size(); ++k) {
      elements_[k + 1] = moved[k];
    }
  }

  // Lets the random test reject a text already stored, which keeps the search in reorder()
  // unambiguous.
  bool holds(const std::string& text) const {
    for (const Element& e : elements_) {
      if (e.text == text) {
        return true;
      }
    }
    return false;
  }

  int compactions = 0;
  int refusals = 0;

 private:
  // One segment's accounting. The first 10 bytes never hold texts, so end starts there; end - 10
  // is at least live, and the difference is what a compaction wins back.
  struct Segment {
    std::size_t size = 0;
    std::size_t end = 10;
    std::size_t live = 0;
    bool freed = false;
  };
  struct Element {
    std::string text;
    std::size_t segment = 0;
  };

  // Appends the cell at the segment's end. The caller must already have found more free bytes than
  // the cell needs.
  std::int16_t take(std::size_t k, std::size_t element, const std::string& text) {
    segments_[k].end += text.size() + 3;
    segments_[k].live += text.size() + 3;
    elements_[element] = Element{text, k};
    return 0;
  }

  std::vector<std::size_t> sizes_;
  std::vector<Segment> segments_;
  std::vector<Element> elements_;
};

// The key a sort orders by: the bytes from the key start, the given number of them or
// all the rest; a key that ends first sorts first.
std::string keyOf(const std::string& text, std::int16_t keyStart, std::int16_t keyLength) {
  std::size_t first = static_cast<std::size_t>(keyStart == 0 ? 0 : keyStart - 1);
  if (first >= text.size()) {
    return {};
  }
  return text.substr(first,
                     keyLength == 0 ? std::string::npos : static_cast<std::size_t>(keyLength));
}

TEST_F(RecordStoreTest, AgreesWithAModelOverRandomRequests) {
  // Highest element 60 (index area 576 bytes) and 140,000 bytes: two full segments
  // and one of 8,352 bytes.
  constexpr std::int16_t kHighest = 60;
  // The 139,424 bytes after the index area are twice 65,536 and 8,352; a full segment counts as
  // 65,535. Less 10 bytes each, 139,392 are available.
  StoreModel model({65535, 65535, 8352}, kHighest + 1);
  SetUpResult result = setUp(140000, kHighest);
  ASSERT_EQ(result.eCode, 0);
  ASSERT_EQ(result.budget, model.available());

  std::mt19937 random(20261223);
  // A number from 0 to n - 1; n must be at least 1, or n - 1 wraps round. The fixed seed repeats
  // the same run with the same standard library.
  auto below = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  // Upper and lower case, a blank, a zero byte and a byte above 127: std::string compares bytes as
  // unsigned, so the store's sort must rank '\xe9' last and '\0' first to agree.
  const char alphabet[] = {'a', 'b', 'B', ' ', '\xe9', '\0'};
  auto randomText = [&]() {
    std::size_t size;
    // One text in ten is empty, four have up to 50 bytes, three up to 3,050 and two up to 22,999.
    // The average is about 3,000 bytes, so 61 such texts would not fit together, which forces
    // compactions and refusals.
    switch (below(10)) {
      case 0:
        size = 0;
        break;
      case 1:
      case 2:
      case 3:
      case 4:
        size = 1 + below(50);
        break;
      case 8:
      case 9:
        size = 3000 + below(20000);
        break;
      default:
        size = 51 + below(3000);
        break;
    }
    std::string text;
    do {
      text.clear();
      for (std::size_t k = 0; k < size; ++k) {
        text.push_back(alphabet[below(sizeof alphabet)]);
      }
    } while (!text.empty() && model.holds(text));
    return text;
  };
  // ASSERT leaves only this lambda: a mismatch fails the test, but the steps after it still run.
  auto checkAll = [&](int step) {
    for (std::int16_t e = 0; e <= kHighest; ++e) {
      ASSERT_EQ(get(e), model.text(static_cast<std::size_t>(e)))
          << "element " << e << " after step " << step;
    }
  };

  int sorts = 0;
  for (int step = 0; step < 4000; ++step) {
    std::size_t kind = below(100);
    if (kind < 55) {
      // Gives -1 to 61, one number beyond each end of the valid range. Those puts must give 8 and
      // are kept from the model, which has no such element.
      std::int16_t element = static_cast<std::int16_t>(below(kHighest + 3)) - 1;
      std::string text = randomText();
      std::int16_t expected = element < 0 || element > kHighest
                                  ? 8
                                  : model.put(static_cast<std::size_t>(element), text);
      ASSERT_EQ(put(element, text), expected) << "put " << element << " at step " << step;
    } else if (kind < 85) {
      std::int16_t element = static_cast<std::int16_t>(below(kHighest + 3)) - 1;
      // 25,000 exceeds the longest text, so it always pads; 0 asks for the length alone.
      const std::size_t sizes[] = {0, 1, 25, 33, 40, 5000, 25000};
      std::size_t size = sizes[below(std::size(sizes))];
      std::string buffer(size, '*');
      std::int16_t length = -1;
      std::int16_t eCode = -1;
      store.storeGet(length, kConferenceStore, element, buffer, eCode);
      if (element < 0 || element > kHighest) {
        ASSERT_EQ(eCode, 8);
        continue;
      }
      ASSERT_EQ(eCode, 0);
      const std::string& text = model.text(static_cast<std::size_t>(element));
      std::string expected = text.substr(0, size);
      expected.resize(size, ' ');
      ASSERT_EQ(buffer, expected) << "get " << element << " at step " << step;
      ASSERT_EQ(length, size == 0 ? text.size() : std::min(size, text.size()));
    } else if (kind < 99) {
      ++sorts;
      // From 0 to 60, so element 0 never takes part and a count of 0 must change nothing.
      std::int16_t count = static_cast<std::int16_t>(below(kHighest + 1));
      std::int16_t order = below(2) == 0 ? 1 : 2;
      const std::int16_t starts[] = {0, 1, 2, 5, 40};
      const std::int16_t lengths[] = {0, 1, 3, 25, 100};
      std::int16_t keyStart = starts[below(std::size(starts))];
      std::int16_t keyLength = lengths[below(std::size(lengths))];
      std::vector<std::string> before;
      for (std::int16_t e = 1; e <= count; ++e) {
        before.push_back(model.text(static_cast<std::size_t>(e)));
      }
      std::int16_t eCode = -1;
      store.storeSort(count, kConferenceStore, order, keyStart, keyLength, eCode);
      ASSERT_EQ(eCode, 0);
      std::vector<std::string> after;
      for (std::int16_t e = 1; e <= count; ++e) {
        after.push_back(get(e));
      }
      // Only neighbours' keys are compared, since texts with equal keys may come out in any order.
      // The comparison of both sorted lists below then shows that no text was lost, doubled or
      // altered.
      for (std::size_t k = 1; k < after.size(); ++k) {
        std::string left = keyOf(after[k - 1], keyStart, keyLength);
        std::string right = keyOf(after[k], keyStart, keyLength);
        ASSERT_TRUE(order == 2 ? left >= right : left <= right)
            << "sort of " << count << " order " << order << " key " << keyStart << "/" << keyLength
            << " at step " << step << ", position " << k;
      }
      std::vector<std::string> sortedBefore = before;
      std::vector<std::string> sortedAfter = after;
      std::sort(sortedBefore.begin(), sortedBefore.end());
      std::sort(sortedAfter.begin(), sortedAfter.end());
      ASSERT_EQ(sortedAfter, sortedBefore) << "the sort lost or made texts at step " << step;
      // Takes over the order the store produced, because the model cannot predict how equal keys
      // fall.
      model.reorder(after);
    } else {
      SetUpResult again = setUp(140000, kHighest);
      ASSERT_EQ(again.eCode, 0);
      ASSERT_EQ(again.budget, model.available());
      model.reset();
    }
    // A put is checked only by its code, so damage it does to other elements' texts comes to light
    // in these full passes.
    if (step % 50 == 0) {
      checkAll(step);
    }
  }
  checkAll(4000);
  // Each repeated set-up asks for the same 8,750 units and must reuse the first block.
  EXPECT_EQ(pool.allocations, 1);
  // The sequence must have reached the cases it is here for.
  EXPECT_GT(model.compactions, 100);
  EXPECT_GT(model.refusals, 50);
  EXPECT_GT(sorts, 300);
}

}  // namespace
}  // namespace arealist
