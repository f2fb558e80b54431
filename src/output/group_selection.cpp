#include "output/group_selection.h"

#include <cstddef>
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

void GroupSelection::moveToWorkingStore() {
  if (!working_) {
    memory_ = std::make_unique<WorkingMemory>();
    working_ = std::make_unique<RecordStore>(*memory_);
    std::int32_t budget = kWorkingBudget;
    working_->storeControl(kStoreSetUp, kConferenceStore, budget, kWorkingHighestElement,
                           state_.ECode);
    check(state_);
  }
  std::string line(kSelectedLineLength, ' ');
  std::int16_t length = 0;
  for (std::int16_t element = 1; element <= kWorkingElements; ++element) {
    state_.store.storeGet(length, kConferenceStore, element, line, state_.ECode);
    check(state_);
    working_->storePut(kConferenceStore, element, line, state_.ECode);
    check(state_);
    state_.store.storePut(kConferenceStore, element, "", state_.ECode);
    check(state_);
  }
  inWorkingStore_ = true;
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

void selectGroupLines(RunState& state, GroupSelection& selection) {
  state.SelectionCount = 0;
  selection.useConferenceStore();
  std::string buffer(kSelectedLineLength, ' ');
  std::int16_t length = 0;
  for (int n = 0; n <= state.MaxConference; ++n) {
    state.store.storeGet(length, kConferenceStore,
                         static_cast<std::int16_t>(n + kConferenceElementBase), buffer,
                         state.ECode);
    check(state);
    if (length < kShortestLine) {
      continue;
    }
    if (state.Config.Includes(conferenceNumberOf(buffer), state.CurrentGroup) == kFalse) {
      continue;
    }
    if (state.SelectionCount == kWorkingElements && !selection.inWorkingStore()) {
      selection.moveToWorkingStore();
    }
    ++state.SelectionCount;
    selection.store().storePut(selection.storeNumber(), state.SelectionCount, buffer, state.ECode);
    check(state);
  }
  if (state.Config.GroupSpecs[static_cast<std::size_t>(state.CurrentGroup)].sortFlag == kTrue) {
    selection.store().storeSort(state.SelectionCount, selection.storeNumber(), kAscending,
                                kNameKeyStart, kNameKeyLength, state.ECode);
    check(state);
  }
}

}  // namespace arealist
