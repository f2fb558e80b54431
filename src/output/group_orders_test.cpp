#include "output/group_orders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/conference_line.h"

namespace arealist {
namespace {

// The selected line of conference `number` named `name`: its ConferenceLine and 7
// blanks.
std::string selected(const std::string& name, int number) {
  return formConferenceLine(name, number) + std::string(7, ' ');
}

std::vector<std::string> linesOf(const GroupOrders& orders, std::int16_t group) {
  std::vector<std::string> lines;
  orders.forEachLine(group, [&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

void noteGroup(GroupOrders& orders, std::int16_t group, const std::vector<std::string>& lines) {
  orders.start(group, static_cast<std::int16_t>(lines.size()));
  for (const std::string& line : lines) {
    orders.note(group, line);
  }
  orders.finish(group);
}

TEST(GroupOrders, AGroupIsKnownOnceNotedWithItsLinesInTheirOrder) {
  GroupOrders orders;
  const std::vector<std::string> byName = {selected("Amiga", 7), selected("Chat", 1000),
                                           selected("Chat", 3), selected("Zmodem", 0)};
  const std::vector<std::string> byNumber = {selected("Zmodem", 0), selected("Chat", 3),
                                             selected("Amiga", 7), selected("Chat", 1000)};
  EXPECT_FALSE(orders.known(1));
  noteGroup(orders, 1, byName);
  noteGroup(orders, 2, byNumber);
  noteGroup(orders, 25, {});
  EXPECT_TRUE(orders.known(1));
  EXPECT_TRUE(orders.known(2));
  EXPECT_TRUE(orders.known(25));
  EXPECT_FALSE(orders.known(3));
  EXPECT_EQ(linesOf(orders, 1), byName);
  EXPECT_EQ(linesOf(orders, 2), byNumber);
  EXPECT_TRUE(linesOf(orders, 25).empty());
}

// A line that cannot be told apart by its number leaves its group unknown, so that
// the group is selected afresh for every file; the other groups stay known.
TEST(GroupOrders, ALineThatCannotBeNotedLeavesItsGroupUnknown) {
  struct Case {
    const char* what;
    std::string line;
  } cases[] = {
      {"another text with a number already held", selected("Not Chat", 3)},
      {"digits that are not a number", "Odd                       - # 0x1       "},
      {"a line shorter than 40 characters", formConferenceLine("Short", 4)},
  };
  for (const Case& c : cases) {
    GroupOrders orders;
    noteGroup(orders, 1, {selected("Chat", 3)});
    orders.start(2, 2);
    orders.note(2, selected("Files", 5));
    orders.note(2, c.line);
    orders.finish(2);
    EXPECT_FALSE(orders.known(2)) << c.what;
    EXPECT_TRUE(orders.known(1)) << c.what;
    EXPECT_EQ(linesOf(orders, 1), std::vector<std::string>{selected("Chat", 3)}) << c.what;
    // Noted again in full, the group is known.
    noteGroup(orders, 2, {selected("Files", 5)});
    EXPECT_TRUE(orders.known(2)) << c.what;
  }
}

}  // namespace
}  // namespace arealist
