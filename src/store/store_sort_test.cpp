#include "store/store_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/failures.h"
#include "store/record_store.h"
#include "testing/fakes.h"

namespace arealist {
namespace {

// A conference line as the selection passes it: the name padded to 25, " - # ", the
// number in three digits, and 7 blanks to 40 characters.
std::string line(const std::string& name, int number) {
  std::string text = name;
  text.resize(25, ' ');
  std::string digits = std::to_string(1000 + number).substr(1);
  text += " - # " + digits;
  text.resize(40, ' ');
  return text;
}

class StoreSortTest : public ::testing::Test {
 protected:
  StoreSortTest() {
    pool.systemBytes = 1048576;
    std::int32_t budget = 200000;
    std::int16_t eCode = -1;
    store.storeControl(kStoreSetUp, kConferenceStore, budget, kHighestElement, eCode);
    EXPECT_EQ(eCode, 0);
  }

  void fill(const std::vector<std::string>& texts, int first = 1) {
    for (std::size_t k = 0; k < texts.size(); ++k) {
      std::int16_t eCode = -1;
      store.storePut(kConferenceStore, static_cast<std::int16_t>(first + static_cast<int>(k)),
                     texts[k], eCode);
      ASSERT_EQ(eCode, 0);
    }
  }

  std::string get(int element) {
    std::string buffer(200, ' ');
    std::int16_t length = -1;
    std::int16_t eCode = -1;
    store.storeGet(length, kConferenceStore, static_cast<std::int16_t>(element), buffer, eCode);
    EXPECT_EQ(eCode, 0);
    return buffer.substr(0, static_cast<std::size_t>(length));
  }

  std::vector<std::string> texts(int count) {
    std::vector<std::string> result;
    for (int e = 1; e <= count; ++e) {
      result.push_back(get(e));
    }
    return result;
  }

  std::int16_t sort(int count, std::int16_t order = 1, std::int16_t keyStart = 1,
                    std::int16_t keyLength = 25, std::int16_t number = kConferenceStore) {
    std::int16_t eCode = -1;
    store.storeSort(static_cast<std::int16_t>(count), number, order, keyStart, keyLength, eCode);
    return eCode;
  }

  testing::FakeMemoryPool pool;
  RecordStore store{pool};
};

TEST_F(StoreSortTest, NamesAscendingAndDescending) {
  const std::vector<std::string> names = {"Games", "Amiga", "Chat", "Zmodem", "Beta"};
  std::vector<std::string> lines;
  for (std::size_t k = 0; k < names.size(); ++k) {
    lines.push_back(line(names[k], static_cast<int>(k)));
  }
  fill(lines);
  ASSERT_EQ(sort(5), 0);
  EXPECT_EQ(texts(5), (std::vector<std::string>{lines[1], lines[4], lines[2], lines[0], lines[3]}));
  ASSERT_EQ(sort(5, 2), 0);
  EXPECT_EQ(texts(5), (std::vector<std::string>{lines[3], lines[0], lines[2], lines[4], lines[1]}));
}

TEST_F(StoreSortTest, KeysCompareByByteValue) {
  const std::vector<std::string> lines = {line("amiga", 1), line("Chatter", 2), line("Zmodem", 3),
                                          line("Chat", 4),
                                          line("\x8e"
                                               "gypt",
                                               5)};
  fill(lines);
  ASSERT_EQ(sort(5), 0);
  EXPECT_EQ(texts(5), (std::vector<std::string>{lines[3], lines[1], lines[2], lines[0], lines[4]}));
}

// Equal keys (only the number after the key differs) come out in the order the steps
// of the sort give; the display files depend on it.
TEST_F(StoreSortTest, OrderOfEqualKeys) {
  struct Case {
    int count;
    std::vector<int> order;
  };
  const Case cases[] = {
      {2, {1, 2}},
      {3, {1, 3, 2}},
      {4, {1, 3, 4, 2}},
      {5, {1, 5, 4, 2, 3}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines;
    for (int n = 1; n <= c.count; ++n) {
      lines.push_back(line("Same Name", n));
    }
    fill(lines);
    ASSERT_EQ(sort(c.count), 0);
    std::vector<std::string> expected;
    for (int n : c.order) {
      expected.push_back(line("Same Name", n));
    }
    EXPECT_EQ(texts(c.count), expected) << c.count << " equal keys";
  }
}

TEST_F(StoreSortTest, OnlyElementsOneToCountAreTouched) {
  fill({"zero"}, 0);
  fill({line("Delta", 1), line("Charlie", 2), line("Bravo", 3), line("Alpha", 4)});
  ASSERT_EQ(sort(3), 0);
  EXPECT_EQ(get(0), "zero");
  EXPECT_EQ(texts(4), (std::vector<std::string>{line("Bravo", 3), line("Charlie", 2),
                                                line("Delta", 1), line("Alpha", 4)}));
}

TEST_F(StoreSortTest, SmallCounts) {
  struct Case {
    int count;
    std::vector<std::string> before;
    std::vector<std::string> after;
  };
  const std::string a = line("A", 1);
  const std::string b = line("B", 2);
  const Case cases[] = {
      {0, {b, a}, {b, a}},
      {1, {b, a}, {b, a}},
      {2, {b, a}, {a, b}},
      {2, {a, b}, {a, b}},
  };
  for (const Case& c : cases) {
    fill(c.before);
    ASSERT_EQ(sort(c.count), 0);
    EXPECT_EQ(texts(2), c.after) << "count " << c.count;
  }
}

// Two elements that compare equal stay; so do two that compare before, in either order.
TEST_F(StoreSortTest, TwoElementRule) {
  struct Case {
    std::int16_t order;
    std::int16_t keyLength;
    std::vector<std::string> before;
    std::vector<std::string> after;
  };
  const Case cases[] = {
      {1, 4, {"Chatter", "Chat"}, {"Chatter", "Chat"}},  // equal: the key is B's length
      {2, 4, {"Chatter", "Chat"}, {"Chatter", "Chat"}},
      {1, 5, {"Chatter", "Chat"}, {"Chat", "Chatter"}},  // greater
      {2, 5, {"Chatter", "Chat"}, {"Chatter", "Chat"}},
      {2, 5, {"Chat", "Chatter"}, {"Chatter", "Chat"}},
  };
  for (const Case& c : cases) {
    fill(c.before);
    ASSERT_EQ(sort(2, c.order, 1, c.keyLength), 0);
    EXPECT_EQ(texts(2), c.after) << "order " << c.order << " key length " << c.keyLength;
  }
}

TEST_F(StoreSortTest, SortedListStaysAsItIs) {
  std::vector<std::string> lines;
  for (int n = 0; n < 300; ++n) {
    lines.push_back(line("Conference " + std::to_string(1000 + n), n));
  }
  fill(lines);
  ASSERT_EQ(sort(300), 0);
  EXPECT_EQ(texts(300), lines);
}

TEST_F(StoreSortTest, RefusedStores) {
  EXPECT_EQ(sort(2, 1, 1, 25, 20), 3);
  EXPECT_EQ(sort(2, 1, 1, 25, -1), 3);
  EXPECT_EQ(sort(2, 1, 1, 25, 2), 3) << "a store never set up";
  EXPECT_THROW(sort(kHighestElement + 1), UnexpectedFailure);
}

// Every partition of equal keys takes off one element, so the pending bounds grow to
// the count; the whole range must still come out as a permutation of its texts.
TEST_F(StoreSortTest, TwoThousandEqualKeysFinish) {
  std::vector<std::string> lines;
  for (int n = 1; n <= kHighestElement; ++n) {
    std::string text = line("Same Name", n % 1000);
    text.replace(34, 4, std::to_string(1000 + n / 1000));
    lines.push_back(text);
  }
  fill(lines);
  ASSERT_EQ(sort(kHighestElement), 0);
  std::vector<std::string> after = texts(kHighestElement);
  EXPECT_NE(after, lines);
  std::sort(after.begin(), after.end());
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(after, lines);
}

// The steps of the sort written out plainly over a list of texts, positions 1..count:
// the order of equal keys must come out exactly as these steps give it.
class SortSteps {
 public:
  SortSteps(std::vector<std::string> texts, bool descending, SortKey key)
      : texts_(std::move(texts)), key_(key) {
    texts_.insert(texts_.begin(), std::string());
    before_ = descending ? Comparison::greater : Comparison::less;
    after_ = descending ? Comparison::less : Comparison::greater;
  }

  std::vector<std::string> sorted() {
    std::vector<unsigned> pending = {static_cast<unsigned>(texts_.size())};
    unsigned lo = 1;
    while (!pending.empty()) {
      unsigned hi = pending.back();
      if (hi - lo >= 3) {
        pending.push_back(partition(lo, hi));
        continue;
      }
      if (hi - lo == 2 && compare(lo, lo + 1) == after_) {
        std::swap(texts_[lo], texts_[lo + 1]);
      }
      lo = pending.back() + 1;
      pending.pop_back();
    }
    return {texts_.begin() + 1, texts_.end()};
  }

 private:
  unsigned partition(unsigned lo, unsigned hi) {
    unsigned i = lo - 1;
    unsigned j = hi;
    unsigned p = (i + j) / 2;
    for (;;) {
      do {
        ++i;
      } while (i != j && compare(i, p) != after_);
      if (i == j) {
        break;
      }
      do {
        --j;
      } while (j != i && compare(j, p) != before_);
      if (j == i) {
        break;
      }
      std::swap(texts_[i], texts_[j]);
    }
    unsigned m = i > p ? i - 1 : i;
    std::swap(texts_[p], texts_[m]);
    return m;
  }

  // A byte of a text, or -1 past its end.
  static int byteAt(const std::string& text, std::size_t at) {
    return at < text.size() ? static_cast<unsigned char>(text[at]) : -1;
  }

  Comparison compare(unsigned a, unsigned b) const {
    if (a == b) {
      return Comparison::equal;
    }
    const std::string& textA = texts_[a];
    const std::string& textB = texts_[b];
    std::size_t k = key_.length == 0 ? textA.size() : key_.length;
    std::size_t first = key_.start == 0 ? 0 : key_.start - 1u;
    for (std::size_t n = 0; n < std::min(k, textB.size()); ++n) {
      int x = byteAt(textA, first + n);
      int y = byteAt(textB, first + n);
      if (x != y) {
        return x < y ? Comparison::less : Comparison::greater;
      }
    }
    if (k > textB.size()) {
      return Comparison::greater;
    }
    return k == textB.size() ? Comparison::equal : Comparison::less;
  }

  std::vector<std::string> texts_;
  SortKey key_;
  Comparison before_;
  Comparison after_;
};

TEST_F(StoreSortTest, OrderFollowsTheStepsOfTheSort) {
  std::mt19937 random(4242);
  auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  // Few different names, so that most keys have equals; some keys and texts shorter
  // than the key.
  const std::vector<std::string> names = {"Amiga", "Chat", "Chatter", "Zmodem", "amiga", "Chat"};
  struct Key {
    std::int16_t start;
    std::int16_t length;
  };
  const Key keys[] = {{1, 25}, {1, 25}, {0, 25}, {1, 0}, {3, 4}, {27, 0}, {1, 50}};
  for (int round = 0; round < 60; ++round) {
    int count = round < 2 ? 999 : 1 + below(round < 30 ? 12 : 300);
    std::vector<std::string> lines;
    for (int n = 1; n <= count; ++n) {
      std::string text = line(names[static_cast<std::size_t>(below(6))], n % 1000);
      if (below(10) == 0) {
        text.resize(static_cast<std::size_t>(below(30)));
      }
      lines.push_back(text);
    }
    fill(lines);
    std::int16_t order = below(2) == 0 ? 1 : 2;
    Key key = keys[below(7)];
    ASSERT_EQ(sort(count, order, key.start, key.length), 0);
    SortSteps steps(
        lines, order == 2,
        {static_cast<std::uint16_t>(key.start), static_cast<std::uint16_t>(key.length)});
    ASSERT_EQ(texts(count), steps.sorted())
        << "round " << round << ": " << count << " texts, order " << order << ", key " << key.start
        << "/" << key.length;
  }
}

// The system's own sort (ascending, the 25 characters of the name, every line 40
// long), over names of which many or all are equal: the same steps as written out
// plainly, however the equal keys lie.
TEST_F(StoreSortTest, ManyEqualNamesFollowTheStepsOfTheSort) {
  std::mt19937 random(2323);
  auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  const std::vector<std::string> names = {"Chat", "Amiga", "Zmodem", "Chatter", "amiga"};
  for (int round = 0; round < 40; ++round) {
    const int count = round < 4 ? 999 : 3 + below(round < 20 ? 20 : 400);
    // One name alone, or a few, some far more often than the others.
    const int kinds = round % 4 == 0 ? 1 : 2 + below(4);
    std::vector<std::string> lines;
    for (int n = 1; n <= count; ++n) {
      int kind = below(3) == 0 ? 0 : below(kinds);
      lines.push_back(line(names[static_cast<std::size_t>(kind)], n % 1000));
    }
    if (round % 5 == 1) {
      std::sort(lines.begin(), lines.end());
    } else if (round % 5 == 2) {
      std::sort(lines.rbegin(), lines.rend());
    }
    fill(lines);
    ASSERT_EQ(sort(count), 0);
    ASSERT_EQ(texts(count), SortSteps(lines, false, {1, 25}).sorted())
        << "round " << round << ": " << count << " lines of " << kinds << " names";
  }
}

// Keys that run past the end of a text: the missing bytes are lower than any byte, so
// a text that ends first sorts first.
TEST_F(StoreSortTest, KeysPastTheEndOfATextSortShortFirst) {
  struct Case {
    std::int16_t keyStart;
    std::int16_t keyLength;
    std::vector<std::string> before;
    std::vector<std::string> after;
  };
  const Case cases[] = {
      {1, 25, {"abcd", "ab", "", "abc", "b"}, {"", "ab", "abc", "abcd", "b"}},
      {3, 25, {"xxb", "yya", "zzab", "q"}, {"q", "yya", "zzab", "xxb"}},
      {3, 0, {"xxb", "yya", "zzab", "q"}, {"q", "yya", "zzab", "xxb"}},
      // Both keys wholly missing and longer than the texts: the first compares greater.
      {30, 5, {"ab", "ba"}, {"ba", "ab"}},
      {0, 2, {"bz", "ba", "a"}, {"a", "ba", "bz"}},
      {1, 0, {"bz", "b", "ba", "a"}, {"a", "b", "ba", "bz"}},
  };
  for (const Case& c : cases) {
    for (std::size_t k = 0; k < 6; ++k) {
      std::int16_t eCode = -1;
      store.storePut(kConferenceStore, static_cast<std::int16_t>(k + 1), "", eCode);
    }
    fill(c.before);
    int count = static_cast<int>(c.before.size());
    ASSERT_EQ(sort(count, 1, c.keyStart, c.keyLength), 0);
    EXPECT_EQ(texts(count), c.after) << "key " << c.keyStart << "/" << c.keyLength;
  }
}

class CompareElementsTest : public ::testing::Test {
 protected:
  CompareElementsTest() : block(65536 * 2) { arena.layOut(block.data(), block.size(), 10); }

  Comparison compare(const std::string& a, const std::string& b, SortKey key) {
    arena.clear(1);
    arena.clear(2);
    if (!a.empty()) {
      EXPECT_TRUE(arena.place(1, a));
    }
    if (!b.empty()) {
      EXPECT_TRUE(arena.place(2, b));
    }
    return compareElements(arena, 1, 2, key);
  }

  std::vector<std::byte> block;
  StoreArena arena;
};

TEST_F(CompareElementsTest, Rules) {
  using enum Comparison;
  struct Case {
    std::string a;
    std::string b;
    SortKey key;
    Comparison result;
  };
  const Case cases[] = {
      {"Amiga", "Beta", {1, 3}, less},
      {"Beta", "Amiga", {1, 3}, greater},
      {"Chat", "Chat", {1, 4}, equal},    // K equal to B's length
      {"Chat", "Chatter", {1, 4}, less},  // K below B's length
      {"Chatter", "Chat", {1, 4}, equal},
      {"Chatter", "Chat", {1, 5}, greater},  // K above B's length, all pairs equal
      {"Chatter", "Chat", {1, 0}, greater},  // K is A's whole length
      {"Chat", "Chatter", {1, 0}, less},
      {"Chat", "Chat", {1, 0}, equal},
      {"xABC", "yABD", {2, 3}, less},  // the key starts later
      {"xABC", "yABD", {2, 2}, less},
      {"Zmodem", "amiga", {1, 6}, less},      // capitals before small letters
      {"\xe9t\xe9", "ete", {1, 3}, greater},  // bytes are unsigned
      {"ab", "abc", {1, 3}, less},            // A ends first
      {"abc", "ab", {1, 3}, greater},         // B ends first
      {"ab", "ab", {3, 2}, equal},            // both keys wholly missing
      {"ab", "ab", {3, 5}, greater},          // the same, K above B's length
      {"", "ab", {1, 2}, less},
      {"ab", "", {1, 2}, greater},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compare(c.a, c.b, c.key), c.result)
        << '"' << c.a << "\" vs \"" << c.b << "\" key " << c.key.start << "/" << c.key.length;
  }
}

// Every byte of the key decides, wherever it lies in the key and whatever its value;
// the bytes after the key never do.
TEST_F(CompareElementsTest, EveryByteOfTheKeyCounts) {
  const std::string base = line("Conference Of The Sysop", 123);
  for (std::size_t at = 0; at < base.size(); ++at) {
    std::string low = base;
    std::string high = base;
    low[at] = 'a';
    high[at] = '\xe9';
    // Keys that agree compare as less, in either order: the key is shorter than B.
    EXPECT_EQ(compare(low, high, {1, 25}), Comparison::less) << "byte " << at;
    EXPECT_EQ(compare(high, low, {1, 25}), at < 25 ? Comparison::greater : Comparison::less)
        << "byte " << at;
    EXPECT_EQ(compare(low, high, {1, 0}), Comparison::less) << "whole text, byte " << at;
    EXPECT_EQ(compare(high, low, {1, 0}), Comparison::greater) << "whole text, byte " << at;
  }
}

TEST_F(CompareElementsTest, AnElementEqualsItself) {
  ASSERT_TRUE(arena.place(3, "Chatter"));
  EXPECT_EQ(compareElements(arena, 3, 3, {1, 25}), Comparison::equal);
  EXPECT_EQ(compareElements(arena, 4, 4, {1, 0}), Comparison::equal);
}

}  // namespace
}  // namespace arealist
