/*
 * Binds the generic text comparison and sort to an arena, handing them views of its texts and
 * exchanging its entries.
 */
#include "store/store_sort.h"

namespace arealist {

namespace {

SortText textOf(const StoreArena& arena, std::uint16_t element) {
  return {arena.text(element), arena.length(element)};
}

}  // namespace

Comparison compareElements(const StoreArena& arena, std::uint16_t a, std::uint16_t b, SortKey key) {
  if (a == b) {
    // compareTexts would report less for a key shorter than the text, even against itself.
    return Comparison::equal;
  }
  return compareTexts(textOf(arena, a), textOf(arena, b), key);
}

void sortElements(StoreArena& arena, std::uint16_t count, bool descending, SortKey key) {
  sortTexts(
      count, descending, key,
      [&](unsigned x) { return textOf(arena, static_cast<std::uint16_t>(x)); },
      [&](unsigned x, unsigned y) {
        arena.swap(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y));
      });
}

}  // namespace arealist
