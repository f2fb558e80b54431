#include "output/group_selection.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <vector>

#include "console/report.h"
#include "driver/run_state.h"
#include "platform/memory_pool.h"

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

void check(RunState& state) {
  if (state.ECode > 0) {
    reportServiceError(state);
  }
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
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

GroupSelection::GroupSelection(RunState& state) : state_(state) {}

GroupSelection::~GroupSelection() {
  if (working_) {
    std::int32_t unused = 0;
    std::int16_t eCode = 0;
    working_->storeControl(kStoreRelease, kConferenceStore, unused, kWorkingHighestElement, eCode);
  }
}

RecordStore& GroupSelection::store() {
  return inWorkingStore_ ? *working_ : state_.store;
}

void GroupSelection::holdInWorkingStore(bool working) {
  inWorkingStore_ = working;
  if (working && !working_) {
    memory_ = std::make_unique<WorkingMemory>();
    working_ = std::make_unique<RecordStore>(*memory_);
    std::int32_t budget = kWorkingBudget;
    working_->storeControl(kStoreSetUp, kConferenceStore, budget, kWorkingHighestElement,
                           state_.ECode);
    check(state_);
  }
}

int conferenceNumberOf(const std::string& line) {
  // Characters 31-33 hold three digits; conference 1000 has its first digit at 30.
  std::size_t first = isDigit(line[29]) ? 29 : 30;
  int number = 0;
  for (std::size_t i = first; i < 33 && isDigit(line[i]); ++i) {
    number = number * 10 + (line[i] - '0');
  }
  return number;
}

namespace {

// Reads the element of conference n into `buffer`; true when it holds a line whose
// conference the current group includes.
bool readGroupLine(RunState& state, int n, std::string& buffer) {
  std::int16_t length = 0;
  state.store.storeGet(length, kConferenceStore,
                       static_cast<std::int16_t>(n + kConferenceElementBase), buffer, state.ECode);
  check(state);
  return length >= kShortestLine &&
         state.Config.Includes(conferenceNumberOf(buffer), state.CurrentGroup) != kFalse;
}

// Whether the current group may have more lines than the working elements hold. Each
// line carries the number of the conference whose element holds it, so a group that
// includes at most 999 of the conferences 0 to MaxConference always fits.
bool mayOutgrowTheWorkingElements(const RunState& state) {
  int included = 0;
  for (int n = 0; n <= state.MaxConference; ++n) {
    if (state.Config.Includes(n, state.CurrentGroup) != kFalse) {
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

// Orders the lines held in `lines` (40 characters each) by name when no two names are
// equal: a sort whose keys all differ has only that one outcome, so this is the order
// the store's own sort gives, found without its exchanges. With a name that occurs
// twice the order is left as it was, for the store's sort; false then.
bool orderByDistinctNames(const std::string& lines, std::vector<std::uint16_t>& order) {
  struct Named {
    NameKey key;
    std::uint16_t line;
  };
  std::vector<Named> byName;
  byName.reserve(order.size());
  for (std::uint16_t line : order) {
    byName.push_back({nameKeyOf(std::string_view(lines).substr(
                          line * kSelectedLineLength, static_cast<std::size_t>(kNameKeyLength))),
                      line});
  }
  std::sort(byName.begin(), byName.end(),
            [](const Named& x, const Named& y) { return x.key < y.key; });
  auto sameName = [](const Named& x, const Named& y) { return x.key == y.key; };
  if (std::adjacent_find(byName.begin(), byName.end(), sameName) != byName.end()) {
    return false;
  }
  for (std::size_t i = 0; i < byName.size(); ++i) {
    order[i] = byName[i].line;
  }
  return true;
}

// A group that may be too large for the working elements: its lines are gathered
// first, then put in display order in the working elements when they fit, else in
// the working store. Returns whether the store's sort is still to order them.
bool selectGathered(RunState& state, GroupSelection& selection, bool sortByName) {
  std::string buffer(kSelectedLineLength, ' ');
  std::string lines;
  std::vector<std::uint16_t> order;
  for (int n = 0; n <= state.MaxConference; ++n) {
    if (readGroupLine(state, n, buffer)) {
      order.push_back(static_cast<std::uint16_t>(order.size()));
      lines += buffer;
    }
  }
  bool large = order.size() > static_cast<std::size_t>(kWorkingElements);
  selection.holdInWorkingStore(large);
  bool ordered = large && sortByName && orderByDistinctNames(lines, order);
  for (std::uint16_t i : order) {
    ++state.SelectionCount;
    selection.store().storePut(
        selection.storeNumber(), state.SelectionCount,
        std::string_view(lines).substr(i * kSelectedLineLength, kSelectedLineLength), state.ECode);
    check(state);
  }
  return sortByName && !ordered;
}

// A group within the working elements, as the lines come.
void selectIntoWorkingElements(RunState& state, GroupSelection& selection) {
  std::string buffer(kSelectedLineLength, ' ');
  for (int n = 0; n <= state.MaxConference; ++n) {
    if (!readGroupLine(state, n, buffer)) {
      continue;
    }
    ++state.SelectionCount;
    selection.store().storePut(selection.storeNumber(), state.SelectionCount, buffer, state.ECode);
    check(state);
  }
}

}  // namespace

void selectGroupLines(RunState& state, GroupSelection& selection) {
  state.SelectionCount = 0;
  bool sortByName =
      state.Config.GroupSpecs[static_cast<std::size_t>(state.CurrentGroup)].sortFlag == kTrue;
  if (mayOutgrowTheWorkingElements(state)) {
    sortByName = selectGathered(state, selection, sortByName);
  } else {
    selection.holdInWorkingStore(false);
    selectIntoWorkingElements(state, selection);
  }
  if (sortByName) {
    selection.store().storeSort(state.SelectionCount, selection.storeNumber(), kAscending,
                                kNameKeyStart, kNameKeyLength, state.ECode);
    check(state);
  }
}

}  // namespace arealist
