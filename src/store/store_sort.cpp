#include "store/store_sort.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace arealist {

Comparison compareElements(const StoreArena& arena, std::uint16_t a, std::uint16_t b, SortKey key) {
  if (a == b) {
    return Comparison::equal;
  }
  std::size_t lengthA = arena.length(a);
  std::size_t lengthB = arena.length(b);
  std::size_t compared = key.length == 0 ? lengthA : key.length;
  std::size_t first = (key.start == 0 ? 1u : key.start) - 1u;

  // Pairs are compared up to the key length, or up to B's whole length when the key
  // is longer than B. Bytes past the end of a text are missing, lower than any byte.
  std::size_t pairs = std::min(compared, lengthB);
  std::size_t presentA = lengthA > first ? lengthA - first : 0;
  std::size_t presentB = lengthB > first ? lengthB - first : 0;
  std::size_t both = std::min({pairs, presentA, presentB});
  if (both > 0) {
    int order = std::memcmp(arena.text(a) + first, arena.text(b) + first, both);
    if (order != 0) {
      return order < 0 ? Comparison::less : Comparison::greater;
    }
  }
  if (both < pairs && presentA != presentB) {
    return presentA < presentB ? Comparison::less : Comparison::greater;
  }
  if (compared <= lengthB) {
    return compared == lengthB ? Comparison::equal : Comparison::less;
  }
  return Comparison::greater;
}

void sortElements(StoreArena& arena, std::uint16_t count, bool descending, SortKey key) {
  const Comparison before = descending ? Comparison::greater : Comparison::less;
  const Comparison after = descending ? Comparison::less : Comparison::greater;
  auto compare = [&](unsigned x, unsigned y) {
    return compareElements(arena, static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y),
                           key);
  };
  auto exchange = [&](unsigned x, unsigned y) {
    arena.swap(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y));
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
      for (;;) {
        bool met = false;
        for (;;) {
          ++i;
          if (i == j) {
            met = true;
            break;
          }
          Comparison c = compare(i, p);
          if (c != before && c != Comparison::equal) {
            break;
          }
        }
        if (met) {
          break;
        }
        for (;;) {
          --j;
          if (j == i) {
            met = true;
            break;
          }
          Comparison c = compare(j, p);
          if (c != after && c != Comparison::equal) {
            break;
          }
        }
        if (met) {
          break;
        }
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

}  // namespace arealist
