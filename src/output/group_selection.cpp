#include "output/group_selection.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "base/checked.h"
#include "base/conference_line.h"
#include "host/memory_pool.h"

namespace arealist {

namespace {

// A selected line: the 33-character ConferenceLine and 7 blanks.
constexpr std::size_t kSelectedLineLength = 40;
// Below this data length an element holds no line.
constexpr std::int16_t kShortestLine = 25;
// Sort ascending by the name field, characters 1 to 25.
constexpr std::int16_t kAscending = 1;
constexpr std::int16_t kNameKeyStart = 1;
constexpr std::int16_t kNameKeyLength = 25;

// The working store holds at most one line per conference, 0 to 1000.
constexpr std::int16_t kWorkingHighestElement = kHighestConference + 1;
// Room for its index and 1001 lines of 40 characters, each with its 3-byte cell
// header, in one segment.
constexpr std::int32_t kWorkingBudget = 65536;

// Every store operation of the selection is tested for an ECode above 0.
void check(std::int16_t eCode) {
  if (eCode > 0) {
    failWithECode(eCode);
  }
}

}  // namespace

// The memory of the working store: blocks from the program's own heap, apart from
// the system memory that the ConferenceStore took at start-up.
struct GroupSelection::WorkingMemory : MemoryPool {
  std::int32_t poolBytes() override { return 0; }
  std::int32_t shrinkPool(std::int32_t) override { return 0; }
  std::byte* allocateBlock(std::int32_t units) override {
    blocks.push_back(std::make_unique<std::byte[]>(static_cast<std::size_t>(units) * 16));
    return blocks.back().get();
  }
  bool releaseBlock(std::byte* block) override {
    for (auto it = blocks.begin(); it != blocks.end(); ++it) {
      if (it->get() == block) {
        blocks.erase(it);
        return true;
      }
    }
    return false;
  }
  std::vector<std::unique_ptr<std::byte[]>> blocks;
};

GroupSelection::GroupSelection(RecordStore& conferenceStore) : conferenceStore_(conferenceStore) {}

GroupSelection::~GroupSelection() {
  if (working_) {
    std::int32_t unused = 0;
    std::int16_t eCode = 0;
    working_->storeControl(kStoreRelease, kConferenceStore, unused, kWorkingHighestElement, eCode);
  }
}

RecordStore& GroupSelection::store() {
  return holding_ == Holding::kWorkingStore ? *working_ : conferenceStore_;
}

void GroupSelection::holdIn(Holding holding) {
  holding_ = holding;
  gathered_.clear();
  if (holding == Holding::kWorkingStore && !working_) {
    memory_ = std::make_unique<WorkingMemory>();
    working_ = std::make_unique<RecordStore>(*memory_);
    std::int32_t budget = kWorkingBudget;
    std::int16_t eCode = 0;
    working_->storeControl(kStoreSetUp, kConferenceStore, budget, kWorkingHighestElement, eCode);
    check(eCode);
  }
}

void GroupSelection::readLine(std::int16_t element, std::string& buffer) {
  if (holding_ == Holding::kGathered) {
    std::string_view line = std::string_view(gathered_).substr(
        static_cast<std::size_t>(element - 1) * kSelectedLineLength, kSelectedLineLength);
    std::size_t copied = std::min(line.size(), buffer.size());
    std::memcpy(buffer.data(), line.data(), copied);
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(copied), buffer.end(), ' ');
    return;
  }
  std::int16_t length = 0;
  std::int16_t eCode = 0;
  store().storeGet(length, kConferenceStore, element, buffer, eCode);
  check(eCode);
}

void GroupSelection::emptyLine(std::int16_t element) {
  if (holding_ == Holding::kGathered) {
    return;
  }
  std::int16_t eCode = 0;
  store().storePut(kConferenceStore, element, "", eCode);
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
// A name field as four numbers that compare as its 25 bytes do (unsigned, in order):
// bytes 1-8, 9-16, 17-24 and 25, each a big-endian number.
using NameKey = std::array<std::uint64_t, 4>;

static_assert(kNameKeyLength == 25, "a name key holds 3 words of 8 bytes and 1 byte");

NameKey nameKeyOf(std::string_view name) {
  NameKey key{};
  for (std::size_t word = 0; word < 3; ++word) {
    std::uint64_t bytes = 0;
    std::memcpy(&bytes, name.data() + word * 8, 8);
    key[word] = std::endian::native == std::endian::little ? __builtin_bswap64(bytes) : bytes;
  }
  key[3] = static_cast<unsigned char>(name[24]);
  return key;
}

// The order by name of the lines held in `lines` (40 characters each), when no two
// names are equal: a sort whose keys all differ has only that one outcome, so this is
// the order the store's own sort gives. Empty when a name occurs twice.
std::vector<std::uint16_t> orderByDistinctNames(const std::string& lines) {
  struct Named {
    NameKey key;
    std::uint16_t line;
  };
  std::vector<Named> byName;
  std::size_t count = lines.size() / kSelectedLineLength;
  byName.reserve(count);
  for (std::size_t line = 0; line < count; ++line) {
    byName.push_back({nameKeyOf(std::string_view(lines).substr(
                          line * kSelectedLineLength, static_cast<std::size_t>(kNameKeyLength))),
                      static_cast<std::uint16_t>(line)});
  }
  std::sort(byName.begin(), byName.end(),
            [](const Named& x, const Named& y) { return x.key < y.key; });
  auto sameName = [](const Named& x, const Named& y) { return x.key == y.key; };
  std::vector<std::uint16_t> order;
  if (std::adjacent_find(byName.begin(), byName.end(), sameName) == byName.end()) {
    for (const Named& named : byName) {
      order.push_back(named.line);
    }
  }
  return order;
}

// Stores the lines held in `lines` (40 characters each) in elements 1, 2, 3, ... of
// the selection's store, in that order; returns their count.
std::int16_t storeLines(GroupSelection& selection, const std::string& lines) {
  std::int16_t count = 0;
  for (std::size_t at = 0; at < lines.size(); at += kSelectedLineLength) {
    ++count;
    std::int16_t eCode = 0;
    selection.store().storePut(selection.storeNumber(), count,
                               std::string_view(lines).substr(at, kSelectedLineLength), eCode);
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

// A group that may be too large for the working elements: its lines are gathered
// first, then put in the working elements when they fit; else they stay gathered in
// display order, or, sorted with equal names, go to the working store.
Selected selectGathered(const GroupScan& scan, GroupSelection& selection, bool sortByName) {
  std::string buffer(kSelectedLineLength, ' ');
  std::string lines;
  for (int n = 0; n <= scan.maxConference; ++n) {
    if (readGroupLine(scan, n, buffer)) {
      lines += buffer;
    }
  }
  std::size_t count = lines.size() / kSelectedLineLength;
  if (count <= static_cast<std::size_t>(kWorkingElements)) {
    selection.holdIn(GroupSelection::Holding::kConferenceStore);
    return {storeLines(selection, lines), sortByName};
  }
  std::vector<std::uint16_t> order;
  if (sortByName) {
    order = orderByDistinctNames(lines);
    if (order.empty()) {
      selection.holdIn(GroupSelection::Holding::kWorkingStore);
      return {storeLines(selection, lines), true};
    }
  }
  selection.holdIn(GroupSelection::Holding::kGathered);
  std::string& gathered = selection.gatheredLines();
  if (order.empty()) {
    gathered = std::move(lines);
  } else {
    gathered.reserve(lines.size());
    for (std::uint16_t line : order) {
      gathered.append(lines, line * kSelectedLineLength, kSelectedLineLength);
    }
  }
  return {checkedCast<std::int16_t>(count), false};
}

// A group within the working elements, as the lines come; returns their count.
std::int16_t selectIntoWorkingElements(const GroupScan& scan, GroupSelection& selection) {
  std::string buffer(kSelectedLineLength, ' ');
  std::int16_t count = 0;
  for (int n = 0; n <= scan.maxConference; ++n) {
    if (!readGroupLine(scan, n, buffer)) {
      continue;
    }
    ++count;
    std::int16_t eCode = 0;
    selection.store().storePut(selection.storeNumber(), count, buffer, eCode);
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
    selection.store().storeSort(selected.count, selection.storeNumber(), kAscending, kNameKeyStart,
                                kNameKeyLength, eCode);
    check(eCode);
  }
  return selected.count;
}

}  // namespace arealist
