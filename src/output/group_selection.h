// Group selection: the ConferenceLines of one group, copied out of the
// ConferenceStore into working elements 1, 2, 3, ... in the order in which the
// display file writer shows them, and sorted by name when the group asks for it.
//
// The working elements are elements 1 to 999 of the ConferenceStore, below the
// conference lines at 1000 and up. A group of 1000 lines or more (every conference
// 0 to 1000 named and included) does not fit there. So a group that includes 1000
// conferences or more has its lines gathered before any is stored; when there are
// more than 999, the conference lines are never overwritten: the lines stay
// gathered here, in number order or, for a sorted group of distinct names, in name
// order (the one outcome the store's sort could give); a sorted group with equal
// names goes to a working store of its own (set up when the first group needs it)
// and is sorted there by the store. Every other group is copied, and sorted, in the
// ConferenceStore line by line. The writer reads and empties the lines through
// `readLine` and `emptyLine`, wherever they are.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/config_tables.h"
#include "store/record_store.h"

namespace arealist {

// The working elements of the ConferenceStore: 1 to 999.
inline constexpr std::int16_t kWorkingElements = kConferenceElementBase - 1;

class GroupSelection {
 public:
  // The selection of the lines that `conferenceStore` holds in its ConferenceStore.
  explicit GroupSelection(RecordStore& conferenceStore);
  ~GroupSelection();
  GroupSelection(const GroupSelection&) = delete;
  GroupSelection& operator=(const GroupSelection&) = delete;

  // Where the current group's lines are: elements 1..SelectionCount of the
  // ConferenceStore or of the working store, or gathered here in display order.
  enum class Holding { kConferenceStore, kWorkingStore, kGathered };
  Holding holding() const { return holding_; }

  // Line `element` (1..SelectionCount) into `buffer`, which keeps its width: the line
  // cut, or followed by blanks, as storeGet fills a buffer. A failing ECode is a
  // ServiceFailure.
  void readLine(std::int16_t element, std::string& buffer);
  // Empties line `element` once it is written (a gathered line simply goes with its
  // group). A failing ECode is a ServiceFailure.
  void emptyLine(std::int16_t element);

  // Where the next group goes, chosen by selectGroupLines; the working store is set
  // up on first use (a failing ECode is a ServiceFailure).
  void holdIn(Holding holding);
  // The store of the current group's lines, while they are in one.
  RecordStore& store();
  // The store whose ConferenceStore holds the conference lines.
  RecordStore& conferenceStore() { return conferenceStore_; }
  std::int16_t storeNumber() const { return kConferenceStore; }
  // The gathered lines, 40 characters each, in display order.
  std::string& gatheredLines() { return gathered_; }

 private:
  struct WorkingMemory;
  RecordStore& conferenceStore_;
  std::unique_ptr<WorkingMemory> memory_;
  std::unique_ptr<RecordStore> working_;
  Holding holding_ = Holding::kConferenceStore;
  std::string gathered_;
};

// Gathers the lines of group `group` of `config`: scans the conference lines of
// conferences 0 to `maxConference` in the selection's ConferenceStore, copies every
// line that the IncludeTable holds for the group (40 characters: the line and 7
// blanks) to elements 1, 2, 3, ... of `selection`, and sorts them by their first 25
// characters when the group's sort flag is kTrue. Returns SelectionCount, the number
// of lines selected. A failing ECode is a ServiceFailure.
std::int16_t selectGroupLines(const Configuration& config, std::int16_t group,
                              std::int16_t maxConference, GroupSelection& selection);

}  // namespace arealist
