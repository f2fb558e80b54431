// The in-place sort of a record store: elements 1..count ordered by a key taken from
// their texts. RecordStore::storeSort checks the request and calls sortElements with
// the store's arena; only StoreEntry records are exchanged, the texts never move.
//
// The sort is a quicksort without recursion whose pivot is a position, not a copied
// value, so the order of equal keys follows from its exact steps; the display files
// depend on that order and it must not change.
#pragma once

#include <cstdint>

#include "store/store_arena.h"

namespace arealist {

enum class Comparison { less, equal, greater };

// The key of a comparison: the 1-based position where it starts (0 counts as 1) and
// the number of characters compared (0: the whole text of the first element).
struct SortKey {
  std::uint16_t start = 1;
  std::uint16_t length = 0;
};

// Compares the key of element a with element b. An element compared with itself is
// equal; a key that runs past the end of a text compares the missing bytes as lower
// than any byte, and nothing outside a text is read.
Comparison compareElements(const StoreArena& arena, std::uint16_t a, std::uint16_t b, SortKey key);

// Sorts elements 1..count (count no higher than the arena's highest element),
// ascending, or descending when `descending` is set.
void sortElements(StoreArena& arena, std::uint16_t count, bool descending, SortKey key);

}  // namespace arealist
