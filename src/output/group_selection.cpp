#include "output/group_selection.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <numeric>
#include <string_view>
#include <utility>
#include <vector>

#include "base/checked.h"
#include "base/conference_line.h"
#include "base/line_geometry.h"
#include "store/store_sort.h"

namespace arealist {

namespace {

constexpr auto kLineWidth = static_cast<std::size_t>(kSelectedLineLength);
// Below this data length an element holds no line.
constexpr std::int16_t kShortestLine = kConferenceNameWidth;
// Sort ascending by the name field, characters 1 to 25.
constexpr std::int16_t kAscending = 1;
constexpr std::int16_t kNameKeyStart = 1;
constexpr std::int16_t kNameKeyLength = kConferenceNameWidth;

// Every store operation of the selection is tested for an ECode above 0.
void check(std::int16_t eCode) {
  if (eCode > 0) {
    failWithECode(eCode);
  }
}

}  // namespace

GroupSelection::GroupSelection(RecordStore& conferenceStore) : conferenceStore_(conferenceStore) {}

void GroupSelection::holdIn(Holding holding) {
  holding_ = holding;
  // The memory of the lines goes too: the next group's lines are gathered afresh.
  std::string().swap(gathered_);
  std::vector<std::uint16_t>().swap(gatheredOrder_);
}

void GroupSelection::readLine(std::int16_t element, std::string& buffer) {
  if (holding_ == Holding::kGathered) {
    auto index = static_cast<std::size_t>(element - 1);
    if (!gatheredOrder_.empty()) {
      index = gatheredOrder_[index];
    }
    std::string_view line = std::string_view(gathered_).substr(index * kLineWidth, kLineWidth);
    std::size_t copied = std::min(line.size(), buffer.size());
    std::memcpy(buffer.data(), line.data(), copied);
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(copied), buffer.end(), ' ');
    return;
  }
  std::int16_t length = 0;
  std::int16_t eCode = 0;
  conferenceStore_.storeGet(length, kConferenceStore, element, buffer, eCode);
  check(eCode);
}

void GroupSelection::gather(std::string lines, std::vector<std::uint16_t> order) {
  gathered_ = std::move(lines);
  gatheredOrder_ = std::move(order);
}

void GroupSelection::emptyLine(std::int16_t element) {
  if (holding_ == Holding::kGathered) {
    return;
  }
  std::int16_t eCode = 0;
  conferenceStore_.storePut(kConferenceStore, element, "", eCode);
  check(eCode);
}

namespace {

// One group's scan of the conference lines.
struct GroupScan {
  const Configuration& config;
  std::int16_t group;
  std::int16_t maxConference;
  RecordStore& conferenceStore;
};

// Reads the element of conference n into `buffer`; true when it holds a line whose
// conference the group includes. A line that carries no number belongs to no group.
bool readGroupLine(const GroupScan& scan, int n, std::string& buffer) {
  std::int16_t length = 0;
  std::int16_t eCode = 0;
  scan.conferenceStore.storeGet(length, kConferenceStore,
                                static_cast<std::int16_t>(n + kConferenceElementBase), buffer,
                                eCode);
  check(eCode);
  if (length < kShortestLine) {
    return false;
  }
  const int number = conferenceLineNumber(buffer);
  return number >= 0 && scan.config.Includes(number, scan.group) != kFalse;
}

// Whether the group may have more lines than the working elements hold. Each line
// carries the number of the conference whose element holds it, so a group that
// includes at most 999 of the conferences 0 to MaxConference always fits.
bool mayOutgrowTheWorkingElements(const GroupScan& scan) {
  int included = 0;
  for (int n = 0; n <= scan.maxConference; ++n) {
    if (scan.config.Includes(n, scan.group) != kFalse) {
      ++included;
    }
  }
  return included > kWorkingElements;
}
// Stores the lines held in `lines` (40 characters each) in elements 1, 2, 3, ... of
// the selection's store, in that order; returns their count.
std::int16_t storeLines(GroupSelection& selection, const std::string& lines) {
  std::int16_t count = 0;
  for (std::size_t at = 0; at < lines.size(); at += kLineWidth) {
    ++count;
    std::int16_t eCode = 0;
    selection.conferenceStore().storePut(kConferenceStore, count,
                                         std::string_view(lines).substr(at, kLineWidth), eCode);
    check(eCode);
  }
  return count;
}

// What a selection gives: SelectionCount, and whether the store's sort is still to
// order the lines.
struct Selected {
  std::int16_t count = 0;
  bool toSort = false;
};

// The order that the store's sort gives the lines held in `lines` (40 characters
// each): its own steps, taken over the lines where they stand, so that equal names
// come out as the store leaves them.
std::vector<std::uint16_t> orderAsTheStoreSorts(const std::string& lines) {
  std::vector<std::uint16_t> order(lines.size() / kLineWidth);
  std::iota(order.begin(), order.end(), std::uint16_t{0});
  const auto* bytes = reinterpret_cast<const std::byte*>(lines.data());
  sortTexts(
      static_cast<std::uint16_t>(order.size()), false, SortKey{kNameKeyStart, kNameKeyLength},
      [&](unsigned x) {
        return SortText{bytes + order[x - 1] * kLineWidth, kLineWidth};
      },
      [&](unsigned x, unsigned y) { std::swap(order[x - 1], order[y - 1]); });
  return order;
}

// A group that may be too large for the working elements: its lines are gathered
// first, then put in the working elements when they fit; else they stay gathered,
// in number order or in the order of the store's sort.
Selected selectGathered(const GroupScan& scan, GroupSelection& selection, bool sortByName) {
  // The lines of the group before go before these are gathered.
  selection.holdIn(GroupSelection::Holding::kConferenceStore);
  std::string buffer(kLineWidth, ' ');
  std::string lines;
  // Room for a line per conference at once, never more: the lines never outgrow it.
  lines.reserve(static_cast<std::size_t>(scan.maxConference + 1) * kLineWidth);
  for (int n = 0; n <= scan.maxConference; ++n) {
    if (readGroupLine(scan, n, buffer)) {
      lines += buffer;
    }
  }
  std::size_t count = lines.size() / kLineWidth;
  if (count <= static_cast<std::size_t>(kWorkingElements)) {
    return {storeLines(selection, lines), sortByName};
  }
  std::vector<std::uint16_t> order;
  if (sortByName) {
    order = orderAsTheStoreSorts(lines);
  }
  selection.holdIn(GroupSelection::Holding::kGathered);
  selection.gather(std::move(lines), std::move(order));
  return {checkedCast<std::int16_t>(count), false};
}

// A group within the working elements, as the lines come; returns their count.
std::int16_t selectIntoWorkingElements(const GroupScan& scan, GroupSelection& selection) {
  std::string buffer(kLineWidth, ' ');
  std::int16_t count = 0;
  for (int n = 0; n <= scan.maxConference; ++n) {
    if (!readGroupLine(scan, n, buffer)) {
      continue;
    }
    ++count;
    std::int16_t eCode = 0;
    selection.conferenceStore().storePut(kConferenceStore, count, buffer, eCode);
    check(eCode);
  }
  return count;
}

}  // namespace

std::int16_t selectGroupLines(const Configuration& config, std::int16_t group,
                              std::int16_t maxConference, GroupSelection& selection) {
  const GroupScan scan{config, group, maxConference, selection.conferenceStore()};
  const bool sortByName = config.GroupSpecs[static_cast<std::size_t>(group)].sortFlag == kTrue;
  Selected selected;
  if (mayOutgrowTheWorkingElements(scan)) {
    selected = selectGathered(scan, selection, sortByName);
  } else {
    selection.holdIn(GroupSelection::Holding::kConferenceStore);
    selected = {selectIntoWorkingElements(scan, selection), sortByName};
  }
  if (selected.toSort) {
    std::int16_t eCode = 0;
    selection.conferenceStore().storeSort(selected.count, kConferenceStore, kAscending,
                                          kNameKeyStart, kNameKeyLength, eCode);
    check(eCode);
  }
  return selected.count;
}

}  // namespace arealist
