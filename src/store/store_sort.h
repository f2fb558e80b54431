// The in-place sort of a record store: elements 1..count ordered by a key taken from
// their texts. RecordStore::storeSort checks the request and calls sortElements with
// the store's arena; only StoreEntry records are exchanged, the texts never move.
//
// The sort is a quicksort without recursion whose pivot is a position, not a copied
// value, so the order of equal keys follows from its exact steps; the display files
// depend on that order and it must not change.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "store/store_arena.h"

namespace arealist {

enum class Comparison { less, equal, greater };

// The key of a comparison: the 1-based position where it starts (0 counts as 1) and
// the number of characters compared (0: the whole text of the first element).
struct SortKey {
  std::uint16_t start = 1;
  std::uint16_t length = 0;
};

// A text as the comparison reads it: its bytes (null when it is empty) and length.
struct SortText {
  const std::byte* bytes;
  std::size_t length;
};

// Eight bytes as one number whose order is theirs: the first byte the most significant.
inline std::uint64_t loadInOrder(const std::byte* at) {
  std::uint64_t value;
  std::memcpy(&value, at, sizeof value);
  if constexpr (std::endian::native == std::endian::little) {
    value = (value & 0x00000000FFFFFFFFull) << 32 | (value & 0xFFFFFFFF00000000ull) >> 32;
    value = (value & 0x0000FFFF0000FFFFull) << 16 | (value & 0xFFFF0000FFFF0000ull) >> 16;
    value = (value & 0x00FF00FF00FF00FFull) << 8 | (value & 0xFF00FF00FF00FF00ull) >> 8;
  }
  return value;
}

// Compares n bytes as unsigned values, eight at a time: a call of memcmp for the
// 25 bytes of a name costs more than the comparison itself.
inline int compareBytes(const std::byte* a, const std::byte* b, std::size_t n) {
  for (; n >= 8; n -= 8, a += 8, b += 8) {
    std::uint64_t x = loadInOrder(a);
    std::uint64_t y = loadInOrder(b);
    if (x != y) {
      return x < y ? -1 : 1;
    }
  }
  for (; n > 0; --n, ++a, ++b) {
    if (*a != *b) {
      return *a < *b ? -1 : 1;
    }
  }
  return 0;
}

// The comparison of two different elements' texts, as compareElements describes it.
inline Comparison compareTexts(SortText a, SortText b, SortKey key) {
  std::size_t compared = key.length == 0 ? a.length : key.length;
  std::size_t first = (key.start == 0 ? 1u : key.start) - 1u;

  // The system's own case: both texts hold the whole key.
  if (first + compared <= a.length && first + compared <= b.length) {
    int order = compareBytes(a.bytes + first, b.bytes + first, compared);
    if (order != 0) {
      return order < 0 ? Comparison::less : Comparison::greater;
    }
    return compared == b.length ? Comparison::equal : Comparison::less;
  }

  // Pairs are compared up to the key length, or up to B's whole length when the key
  // is longer than B. Bytes past the end of a text are missing, lower than any byte.
  std::size_t pairs = std::min(compared, b.length);
  std::size_t presentA = a.length > first ? a.length - first : 0;
  std::size_t presentB = b.length > first ? b.length - first : 0;
  std::size_t both = std::min({pairs, presentA, presentB});
  if (both > 0) {
    int order = compareBytes(a.bytes + first, b.bytes + first, both);
    if (order != 0) {
      return order < 0 ? Comparison::less : Comparison::greater;
    }
  }
  if (both < pairs && presentA != presentB) {
    return presentA < presentB ? Comparison::less : Comparison::greater;
  }
  if (compared <= b.length) {
    return compared == b.length ? Comparison::equal : Comparison::less;
  }
  return Comparison::greater;
}

namespace sort_steps {

// The steps of the sort over elements 1..count: `compare(x, y)` compares elements x
// and y, `exchange(x, y)` exchanges them, and `upScanRunsOut(lo, hi, p)` may tell at
// once that every element of lo..hi - 1 compares with the pivot p as before or equal
// (so that the up scan of the partition would run to hi without an exchange); a
// caller that cannot tell cheaply answers false and the scan is made.
template <class Compare, class UpScanRunsOut, class Exchange>
void run(std::uint16_t count, bool descending, Compare&& compare, UpScanRunsOut&& upScanRunsOut,
         Exchange&& exchange) {
  const Comparison before = descending ? Comparison::greater : Comparison::less;
  const Comparison after = descending ? Comparison::less : Comparison::greater;

  // The hi bounds (one past the last element) of the ranges still to be finished.
  // They fall strictly from the bottom of the stack to its top and lie in 1..count+1,
  // so count + 1 entries always suffice, also for many equal keys, where every
  // partition takes off only one element.
  std::vector<std::uint16_t> pendingBounds;
  pendingBounds.reserve(static_cast<std::size_t>(count) + 1);
  pendingBounds.push_back(static_cast<std::uint16_t>(count + 1));
  unsigned lo = 1;
  for (;;) {
    unsigned hi = pendingBounds.back();
    if (hi - lo >= 3) {
      unsigned i = lo - 1;
      unsigned j = hi;
      unsigned p = (i + j) / 2;
      if (upScanRunsOut(lo, hi, p)) {
        // i meets j at hi: the pivot goes to hi - 1.
        exchange(p, hi - 1);
        pendingBounds.push_back(static_cast<std::uint16_t>(hi - 1));
        continue;
      }
      // The scans never stop at p and exchange only elements other than p, so the
      // pivot's text stays where it is until the partition ends.
      auto compareWithPivot = [&](unsigned x) {
        return x == p ? Comparison::equal : compare(x, p);
      };
      // Moves `at` one element up or down while the element it reaches may stay on its
      // side of the pivot (compared with it, `side` or equal); false once it meets
      // `other`, true where it stops at an element for the other side.
      auto scan = [&](unsigned& at, unsigned other, bool up, Comparison side) {
        for (;;) {
          at = up ? at + 1 : at - 1;
          if (at == other) {
            return false;
          }
          Comparison c = compareWithPivot(at);
          if (c != side && c != Comparison::equal) {
            return true;
          }
        }
      };
      while (scan(i, j, true, before) && scan(j, i, false, after)) {
        exchange(i, j);
      }
      // i and j met at t; the pivot's text goes just below t when t lies above it.
      unsigned t = i;
      unsigned m = t > p ? t - 1 : t;
      exchange(p, m);
      pendingBounds.push_back(static_cast<std::uint16_t>(m));
      continue;
    }
    if (hi - lo == 2 && compare(lo, lo + 1) == after) {
      exchange(lo, lo + 1);
    }
    lo = pendingBounds.back() + 1u;
    pendingBounds.pop_back();
    if (pendingBounds.empty()) {
      return;
    }
  }
}

// The greatest of `count` numbers from `at` on.
inline std::uint16_t greatestOf(const std::uint16_t* at, std::size_t count) {
  return count == 0 ? 0 : *std::max_element(at, at + count);
}

// The ranks of the keys of elements 1..count, whose texts `textOf` gives (1 the
// lowest; equal keys, equal ranks), when every text holds the whole key and more
// besides, so that two different elements compare by their keys' bytes alone, equal
// keys as less; else nothing.
template <class TextOf>
std::vector<std::uint16_t> ranksOfWholeKeys(std::uint16_t count, SortKey key, TextOf&& textOf) {
  const std::size_t first = (key.start == 0 ? 1u : key.start) - 1u;
  const std::size_t length = key.length;
  if (length == 0) {
    return {};
  }
  // Each key's first eight bytes as a number whose order is theirs, beside its
  // element; the rest of the key is compared only where those agree.
  struct Head {
    std::uint64_t bytes;
    std::uint16_t element;
  };
  std::vector<Head> heads(count);
  for (unsigned x = 1; x <= count; ++x) {
    const SortText text = textOf(x);
    if (first + length > text.length || length == text.length) {
      return {};
    }
    std::byte head[8] = {};
    std::memcpy(head, text.bytes + first, std::min<std::size_t>(8, length));
    heads[x - 1] = Head{loadInOrder(head), static_cast<std::uint16_t>(x)};
  }
  std::sort(heads.begin(), heads.end(),
            [](const Head& a, const Head& b) { return a.bytes < b.bytes; });
  // Compares the rest of two keys whose heads agree.
  auto restOrder = [&](const Head& a, const Head& b) {
    return length <= 8 ? 0
                       : compareBytes(textOf(a.element).bytes + first + 8,
                                      textOf(b.element).bytes + first + 8, length - 8);
  };
  std::vector<std::uint16_t> ranks(count);
  std::uint16_t rank = 0;
  for (auto run = heads.begin(); run != heads.end();) {
    auto end = std::find_if(run, heads.end(), [&](const Head& h) { return h.bytes != run->bytes; });
    // A run of equal heads is mostly of equal keys (one name many times): sorted by
    // the rest of the key only when it holds more than one.
    if (std::any_of(run + 1, end, [&](const Head& h) { return restOrder(*run, h) != 0; })) {
      std::sort(run, end, [&](const Head& a, const Head& b) { return restOrder(a, b) < 0; });
    }
    for (auto at = run; at != end; ++at) {
      if (at == run || restOrder(at[-1], *at) != 0) {
        ++rank;
      }
      ranks[at->element - 1u] = rank;
    }
    run = end;
  }
  return ranks;
}

}  // namespace sort_steps

// The steps of the sort over elements 1..count of any sequence of texts: `textOf(x)`
// gives element x's SortText, `exchange(x, y)` exchanges elements x and y. The store
// sorts its own elements with it (sortElements); the same steps over other texts give
// them the order the store would give them, equal keys included.
//
// Where every text holds the whole key and more (the system's own case), an ascending
// sort takes the same steps over the ranks of the keys: a comparison is one of two
// numbers, and a partition whose pivot holds the greatest key of its range, whose up
// scan would only run out (a range of equal keys, where each partition takes off one
// element), is made at once. So a group of many equal names costs no more than the
// others, and the order comes out exactly as before.
template <class TextOf, class Exchange>
void sortTexts(std::uint16_t count, bool descending, SortKey key, TextOf&& textOf,
               Exchange&& exchange) {
  std::vector<std::uint16_t> ranks;
  if (!descending && count >= 3) {
    ranks = sort_steps::ranksOfWholeKeys(count, key, textOf);
  }
  if (ranks.empty()) {
    sort_steps::run(
        count, descending,
        [&](unsigned x, unsigned y) {
          return x == y ? Comparison::equal : compareTexts(textOf(x), textOf(y), key);
        },
        [](unsigned, unsigned, unsigned) { return false; }, exchange);
    return;
  }
  // The rank of element x at ranks[x - 1], exchanged with the elements. After a
  // partition of lo..hi that ran out, the range lo..hi - 1 holds no rank above its
  // pivot's: a pivot of that rank runs out again without a look over the range.
  struct RunOut {
    unsigned lo = 0;
    unsigned hi = 0;
    std::uint16_t greatest = 0;
  } lastRunOut;
  sort_steps::run(
      count, false,
      [&](unsigned x, unsigned y) {
        return ranks[x - 1] <= ranks[y - 1] ? Comparison::less : Comparison::greater;
      },
      [&](unsigned lo, unsigned hi, unsigned p) {
        const std::uint16_t pivot = ranks[p - 1];
        const bool bounded =
            lastRunOut.lo == lo && lastRunOut.hi == hi + 1 && pivot >= lastRunOut.greatest;
        if (bounded || sort_steps::greatestOf(ranks.data() + lo - 1, hi - lo) == pivot) {
          lastRunOut = {lo, hi, pivot};
          return true;
        }
        return false;
      },
      [&](unsigned x, unsigned y) {
        if (x != y) {
          std::swap(ranks[x - 1], ranks[y - 1]);
          exchange(x, y);
        }
      });
}

// Compares the key of element a with element b. An element compared with itself is
// equal; a key that runs past the end of a text compares the missing bytes as lower
// than any byte, and nothing outside a text is read.
Comparison compareElements(const StoreArena& arena, std::uint16_t a, std::uint16_t b, SortKey key);

// Sorts elements 1..count (count no higher than the arena's highest element),
// ascending, or descending when `descending` is set.
void sortElements(StoreArena& arena, std::uint16_t count, bool descending, SortKey key);

}  // namespace arealist
