#include "output/group_selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/output_fixture.h"

namespace arealist {
namespace {

using testing::OutputRun;

// "C" and the number: the name of conference n in the large groups. (Appended, not
// written as a literal before a temporary string, which GCC 12 in a Release build
// takes for an overlapping copy.)
std::string numberedName(int n) {
  std::string name = "C";
  name += std::to_string(n);
  return name;
}

std::string lineOf(std::string name, std::string numberField) {
  name.resize(25, ' ');
  return name + numberField + std::string(7, ' ');
}

// Elements 1..count of `store` as (data length, text) pairs.
std::vector<std::pair<int, std::string>> elements(RecordStore& store, int count) {
  std::vector<std::pair<int, std::string>> held;
  for (int e = 1; e <= count; ++e) {
    std::string buffer(45, '?');
    std::int16_t length = 0;
    std::int16_t eCode = 0;
    store.storeGet(length, kConferenceStore, static_cast<std::int16_t>(e), buffer, eCode);
    EXPECT_EQ(eCode, 0);
    held.emplace_back(length, buffer.substr(0, static_cast<std::size_t>(length)));
  }
  return held;
}

// Lines 1..count of the current group, as the writer reads them.
std::vector<std::string> selectedLines(GroupSelection& selection, int count) {
  std::vector<std::string> lines;
  for (int e = 1; e <= count; ++e) {
    std::string buffer(40, '?');
    selection.readLine(static_cast<std::int16_t>(e), buffer);
    lines.push_back(buffer);
  }
  return lines;
}

using Holding = GroupSelection::Holding;

TEST(SelectGroupLines, IncludedNamedLinesInNumberOrderWithTheirSevenBlanks) {
  OutputRun run;
  run.maxConference = 30;
  run.name(3, "Three");
  run.name(7, "Seven");
  run.name(12, "Twelve");
  run.name(20, "Not in the group");
  run.name(40, "Above the highest");
  run.group("G", {12, 3, 7, 9, 40});  // 9 has no name
  GroupSelection selection(run.store);
  EXPECT_EQ(run.select(selection, 1), 3);
  EXPECT_EQ(selection.holding(), Holding::kConferenceStore);
  EXPECT_EQ(elements(run.store, 4),
            (std::vector<std::pair<int, std::string>>{{40, lineOf("Three", " - # 003")},
                                                      {40, lineOf("Seven", " - # 007")},
                                                      {40, lineOf("Twelve", " - # 012")},
                                                      {0, ""}}));
}

// Only the reader puts lines into the conference elements, and each carries its
// number; a line whose number cannot be read back is left out of every group.
TEST(SelectGroupLines, ALineWithoutANumberIsInNoGroup) {
  OutputRun run;
  run.maxConference = 5;
  run.name(2, "Two");
  // Conferences 0 and 1 hold lines whose digits are letters or blanks.
  run.store.storePut(kConferenceStore, 1000, lineOf("Letters", " - # 0x1").substr(0, 33),
                     run.eCode);
  run.store.storePut(kConferenceStore, 1001, lineOf("Blanks", " - #    ").substr(0, 33), run.eCode);
  run.group("G", {0, 1, 2});
  GroupSelection selection(run.store);
  EXPECT_EQ(run.select(selection, 1), 1);
  EXPECT_EQ(elements(run.store, 1)[0].second, lineOf("Two", " - # 002"));
}

TEST(SelectGroupLines, SortsOnlyForTheTrueFlagWithTheStoresOwnSort) {
  struct Case {
    Flag sortFlag;
    std::initializer_list<int> conferences;
    std::vector<std::string> numbers;
  } cases[] = {
      {kTrue, {1, 2, 3, 4}, {"003", "002", "004", "001"}},  // Chat, Chatter, Zebra, apple
      {kFalse, {1, 2, 3, 4}, {"001", "002", "003", "004"}},
      {1, {1, 2, 3, 4}, {"001", "002", "003", "004"}},
      // Equal names come out as the store's sort leaves them.
      {kTrue, {5, 6, 7}, {"005", "007", "006"}},
      {kTrue, {6}, {"006"}},
      {kTrue, {}, {}},
  };
  for (const Case& c : cases) {
    OutputRun run;
    run.name(1, "apple");
    run.name(2, "Chatter");
    run.name(3, "Chat");
    run.name(4, "Zebra");
    run.name(5, "Same");
    run.name(6, "Same");
    run.name(7, "Same");
    int g = run.group("G", c.conferences);
    run.config.GroupSpecs[static_cast<std::size_t>(g)].sortFlag = c.sortFlag;
    GroupSelection selection(run.store);
    const std::int16_t count = run.select(selection, g);
    ASSERT_EQ(count, static_cast<std::int16_t>(c.numbers.size()));
    std::vector<std::string> numbers;
    for (const auto& [length, text] : elements(run.store, count)) {
      numbers.push_back(text.substr(30, 3));
    }
    EXPECT_EQ(numbers, c.numbers) << "sort flag " << c.sortFlag;
  }
}

// Groups of `size` named conferences, included alone or with every other conference
// 0 to 1000 (which have no line): only 1000 lines or more are held outside the
// ConferenceStore.
TEST(SelectGroupLines, AThousandLinesAreHeldOutsideTheConferenceStore) {
  for (int size : {999, 1000, 1001}) {
    for (bool includeUnnamed : {false, true}) {
      OutputRun run;
      std::vector<int> all;
      for (int n = 0; n <= 1000; ++n) {
        if (n < size) {
          run.name(n, numberedName(n));
        }
        if (n < size || includeUnnamed) {
          all.push_back(n);
        }
      }
      const int group = run.groupOf("Big", all, true);
      GroupSelection selection(run.store);
      ASSERT_EQ(run.select(selection, group), size);
      EXPECT_EQ(selection.holding(), size > 999 ? Holding::kGathered : Holding::kConferenceStore)
          << size << " " << includeUnnamed;
      auto held = selectedLines(selection, size);
      for (int i = 1; i < size; ++i) {
        ASSERT_LT(held[static_cast<std::size_t>(i - 1)].substr(0, 25),
                  held[static_cast<std::size_t>(i)].substr(0, 25));
      }
      // The conference lines are untouched, and nothing is in the working elements of
      // the ConferenceStore when the group is held outside it.
      auto conferenceStore = elements(run.store, 2000);
      for (int e = 1; e <= 2000; ++e) {
        const auto& [length, text] = conferenceStore[static_cast<std::size_t>(e - 1)];
        if (e >= 1000) {
          int n = e - 1000;
          ASSERT_EQ(text, n < size ? formConferenceLine(numberedName(n), n) : "") << e;
        } else if (size > 999) {
          ASSERT_EQ(length, 0) << e;
        } else {
          ASSERT_EQ(length, 40) << e;
        }
      }
    }
  }
}

// A sorted group of 1001 lines, with names that occur once or several times: the
// lines come out in the order the store's own sort gives them, ties included.
TEST(SelectGroupLines, ALargeSortedGroupTakesTheStoresOrder) {
  for (int kinds : {1001, 300, 1}) {
    OutputRun run;
    OutputRun reference;
    std::vector<int> all;
    for (int n = 0; n <= 1000; ++n) {
      std::string name = "Name " + std::to_string((7919 * n) % kinds);
      run.name(n, name);
      all.push_back(n);
      reference.store.storePut(kConferenceStore, static_cast<std::int16_t>(n + 1),
                               formConferenceLine(name, n) + "       ", reference.eCode);
    }
    reference.store.storeSort(1001, kConferenceStore, 1, 1, 25, reference.eCode);
    ASSERT_EQ(reference.eCode, 0);
    const int group = run.groupOf("Big", all, true);
    GroupSelection selection(run.store);
    run.select(selection, group);
    EXPECT_EQ(selection.holding(), Holding::kGathered);
    std::vector<std::string> expected;
    for (const auto& [length, text] : elements(reference.store, 1001)) {
      expected.push_back(text);
    }
    EXPECT_EQ(selectedLines(selection, 1001), expected) << kinds << " different names";
  }
}

TEST(SelectGroupLines, ASmallGroupAfterALargeOneIsBackInTheConferenceStore) {
  OutputRun run;
  std::vector<int> all;
  for (int n = 0; n <= 1000; ++n) {
    run.name(n, numberedName(n));
    all.push_back(n);
  }
  run.groupOf("Big", all);
  run.group("Small", {5});
  GroupSelection selection(run.store);
  run.select(selection, 1);
  EXPECT_EQ(selection.holding(), Holding::kGathered);
  EXPECT_EQ(selectedLines(selection, 2)[1], formConferenceLine("C1", 1) + "       ");
  EXPECT_EQ(run.select(selection, 2), 1);
  EXPECT_EQ(selection.holding(), Holding::kConferenceStore);
  EXPECT_EQ(elements(run.store, 1)[0].second, formConferenceLine("C5", 5) + "       ");
}

}  // namespace
}  // namespace arealist
