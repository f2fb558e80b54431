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

// The steps of the sort over elements 1..count of any sequence of texts: `textOf(x)`
// gives element x's SortText, `exchange(x, y)` exchanges elements x and y. The store
// sorts its own elements with it (sortElements); the same steps over other texts give
// them the order the store would give them, equal keys included.
template <class TextOf, class Exchange>
void sortTexts(std::uint16_t count, bool descending, SortKey key, TextOf&& textOf,
               Exchange&& exchange) {
  const Comparison before = descending ? Comparison::greater : Comparison::less;
  const Comparison after = descending ? Comparison::less : Comparison::greater;
  auto compare = [&](unsigned x, unsigned y) {
    return x == y ? Comparison::equal : compareTexts(textOf(x), textOf(y), key);
  };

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
      // The scans never stop at p and exchange only elements other than p, so the
      // pivot's text stays where it is until the partition ends.
      const SortText pivot = textOf(p);
      auto compareWithPivot = [&](unsigned x) {
        return x == p ? Comparison::equal : compareTexts(textOf(x), pivot, key);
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

// Compares the key of element a with element b. An element compared with itself is
// equal; a key that runs past the end of a text compares the missing bytes as lower
// than any byte, and nothing outside a text is read.
Comparison compareElements(const StoreArena& arena, std::uint16_t a, std::uint16_t b, SortKey key);

// Sorts elements 1..count (count no higher than the arena's highest element),
// ascending, or descending when `descending` is set.
void sortElements(StoreArena& arena, std::uint16_t count, bool descending, SortKey key);

}  // namespace arealist
