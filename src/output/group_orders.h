// The display order of each group's lines, noted while a run writes the group for
// the first time and reused for every later display file of the run.
//
// A group's lines and their order follow from the conference lines and the
// configuration alone, and neither changes once the display files are written: the
// selection scans the same elements every time, and the store's sort, given the same
// lines in the same order, takes the same steps and gives the same order, equal names
// included. So the writer selects and sorts each group through the store once, notes
// the lines as it writes them, and lists the same lines in the same order for every
// later file without the store.
//
// A line is noted by the conference number its digits carry, and its 40 characters
// are kept once per number for every group: about 40 KB for 1001 conferences. A group
// in number order keeps which numbers it lists (126 bytes); any other keeps its
// numbers in display order (2 bytes a line). Lines with the same number are the same
// line; should a number ever come with two different texts, or a line carry none, the
// group is not noted and is selected afresh for every file, as before.
//
// The driver owns one GroupOrders per run (it lives as long as the run's
// configuration and conference lines); the writer fills and reads it.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/config_tables.h"
#include "base/line_geometry.h"

namespace arealist {

class GroupOrders {
 public:
  // The length of a selected line.
  static constexpr auto kLineLength = static_cast<std::size_t>(kSelectedLineLength);

  // Whether group `group`'s order is known.
  bool known(std::int16_t group) const { return groups_[slot(group)].known; }
  // Calls `visit` with each line of a known group in display order: 40 characters.
  template <class Visit>
  void forEachLine(std::int16_t group, Visit&& visit) const {
    const Group& g = groups_[slot(group)];
    if (!g.inNumberOrder) {
      for (std::uint16_t number : g.order) {
        visit(textOf(number));
      }
      return;
    }
    for (std::size_t number = 0; number < g.numbers.size(); ++number) {
      if (g.numbers[number]) {
        visit(textOf(number));
      }
    }
  }

  // Noting a group as it is written: start, then each of its lines in display order
  // (40 characters, as the selection holds them), then finish; the group is known
  // from then on, unless one of its lines could not be noted.
  void start(std::int16_t group, std::int16_t count);
  void note(std::int16_t group, std::string_view line);
  void finish(std::int16_t group);

 private:
  static std::size_t slot(std::int16_t group) { return static_cast<std::size_t>(group); }
  std::string_view textOf(std::size_t number) const {
    return {texts_.data() + number * kLineLength, kLineLength};
  }

  struct Group {
    bool known = false;
    bool spoilt = false;
    bool inNumberOrder = false;
    // The numbers in display order, unless the group is in number order.
    std::vector<std::uint16_t> order;
    // The numbers of a group in number order.
    std::bitset<kHighestConference + 1> numbers;
  };

  // The texts of the lines by number, 40 characters each, and which numbers are held.
  std::vector<char> texts_;
  std::bitset<kHighestConference + 1> held_;
  std::array<Group, kMaxGroups + 1> groups_;
};

}  // namespace arealist
