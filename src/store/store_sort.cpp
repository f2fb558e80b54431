#include "store/store_sort.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace arealist {

namespace {

// An element's text as the comparison reads it.
struct Text {
  const std::byte* bytes;
  std::size_t length;
};

inline Text textOf(const StoreArena& arena, std::uint16_t element) {
  return {arena.text(element), arena.length(element)};
}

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

// The comparison of two different elements' texts.
inline Comparison compareTexts(Text a, Text b, SortKey key) {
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

}  // namespace

Comparison compareElements(const StoreArena& arena, std::uint16_t a, std::uint16_t b, SortKey key) {
  if (a == b) {
    return Comparison::equal;
  }
  return compareTexts(textOf(arena, a), textOf(arena, b), key);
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
      // The scans never stop at p and exchange only elements other than p, so the
      // pivot's text stays where it is until the partition ends.
      const Text pivot = textOf(arena, static_cast<std::uint16_t>(p));
      auto compareWithPivot = [&](unsigned x) {
        return x == p ? Comparison::equal
                      : compareTexts(textOf(arena, static_cast<std::uint16_t>(x)), pivot, key);
      };
      for (;;) {
        bool met = false;
        for (;;) {
          ++i;
          if (i == j) {
            met = true;
            break;
          }
          Comparison c = compareWithPivot(i);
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
          Comparison c = compareWithPivot(j);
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
