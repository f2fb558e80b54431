/*
 * Notes the order of each group's lines as conference numbers, with one text per number shared by
 * all groups. A group goes through start, then note for each line in turn, then finish. One
 * unusable line spoils the whole group, which finish then resets to empty.
 */
#include "output/group_orders.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "base/conference_line.h"

namespace arealist {

namespace {

constexpr std::size_t kNumbers = kHighestConference + 1;

}  // namespace

void GroupOrders::start(std::int16_t group, std::int16_t count) {
  Group& g = groups_[slot(group)];
  g = Group{};
  g.order.reserve(static_cast<std::size_t>(count));
  if (texts_.empty()) {
    texts_.resize(kNumbers * kLineLength);
  }
}

void GroupOrders::note(std::int16_t group, std::string_view line) {
  Group& g = groups_[slot(group)];
  const int number = conferenceLineNumber(line);
  if (number < 0 || line.size() != kLineLength) {
    g.spoilt = true;
    return;
  }
  const auto n = static_cast<std::size_t>(number);
  char* text = texts_.data() + n * kLineLength;
  if (!held_[n]) {
    std::memcpy(text, line.data(), kLineLength);
    held_[n] = true;
  } else if (std::memcmp(text, line.data(), kLineLength) != 0) {
    // The first text stays, since groups noted earlier may refer to it.
    g.spoilt = true;
    return;
  }
  g.order.push_back(static_cast<std::uint16_t>(n));
}

void GroupOrders::finish(std::int16_t group) {
  Group& g = groups_[slot(group)];
  if (g.spoilt) {
    g = Group{};
    return;
  }
  g.known = true;
  // A group in number order needs only to know which numbers it lists.
  if (std::adjacent_find(g.order.begin(), g.order.end(), std::greater_equal<>()) == g.order.end()) {
    // Numbers strictly rise here: 3, 7, 7 keeps its list, as flags would lose the second 7.
    g.inNumberOrder = true;
    for (std::uint16_t number : g.order) {
      g.numbers[number] = true;
    }
    // Swapping releases the memory, which clear() would keep.
    std::vector<std::uint16_t>().swap(g.order);
  }
}

}  // namespace arealist
