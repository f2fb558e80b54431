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
// are kept once per number for every group: about 40 KB for 1001 conferences, and 2
// bytes per line and group for the orders. Lines with the same number are the same
// line; should a number ever come with two different texts, or a line carry none, the
// group is not noted and is selected afresh for every file, as before.
//
// The driver owns one GroupOrders per run (it lives as long as the run's
// configuration and conference lines); the writer fills and reads it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/config_tables.h"

namespace arealist {

class GroupOrders {
 public:
  // The length of a selected line: the 33-character ConferenceLine and 7 blanks.
  static constexpr std::size_t kLineLength = 40;

  // Whether group `group`'s order is known.
  bool known(std::int16_t group) const { return known_[slot(group)]; }
  // The number of lines of a known group.
  std::int16_t count(std::int16_t group) const {
    return static_cast<std::int16_t>(orders_[slot(group)].size());
  }
  // Line `index` (0-based) of a known group, in display order: 40 characters.
  std::string_view line(std::int16_t group, std::size_t index) const {
    return {texts_.data() + orders_[slot(group)][index] * kLineLength, kLineLength};
  }

  // Noting a group as it is written: start, then each of its lines in display order
  // (40 characters, as the selection holds them), then finish; the group is known
  // from then on, unless one of its lines could not be noted.
  void start(std::int16_t group, std::int16_t count);
  void note(std::int16_t group, std::string_view line);
  void finish(std::int16_t group);

 private:
  static std::size_t slot(std::int16_t group) { return static_cast<std::size_t>(group); }

  // The texts of the lines by number, 40 characters each, and which numbers are held.
  std::vector<char> texts_;
  std::vector<bool> held_;
  std::array<std::vector<std::uint16_t>, kMaxGroups + 1> orders_;
  std::array<bool, kMaxGroups + 1> known_{};
  std::array<bool, kMaxGroups + 1> spoilt_{};
};

}  // namespace arealist
