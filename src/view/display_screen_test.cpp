#include "view/display_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "base/cp437.h"
#include "testing/display_sample.h"

namespace arealist {
namespace {

// The screens as text: glyphs in UTF-8, lines ending in "\n", a clear as "<CLS>".
std::string shownText(const DisplayScreen& screen) {
  std::string out;
  for (const Screen& shown : screen.screens) {
    if (shown.cleared) {
      out += "<CLS>";
    }
    for (const ScreenLine& line : shown.lines) {
      for (const ScreenCell& cell : line) {
        appendUtf8(out, cp437ToCodePoint(cell.byte));
      }
      out += '\n';
    }
  }
  return out;
}

TEST(DisplayScreen, SampleBoardShowsTheSameTextInEveryLayout) {
  const struct {
    testing::sample::Layout layout;
  } cases[] = {{{true, false, false}},
               {{false, false, false}},
               {{true, true, false}},
               {{false, true, false}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "colour " << c.layout.colour << " rip " << c.layout.rip);
    const DisplayScreen screen =
        readDisplayScreen(testing::sample::displayBytes(c.layout), c.layout.rip);
    ASSERT_EQ(screen.screens.size(), 1u);
    EXPECT_FALSE(screen.screens[0].cleared);
    EXPECT_EQ(shownText(screen),
              testing::sample::joinLines(testing::sample::shownLines(c.layout.rip)));
  }
}

TEST(DisplayScreen, SampleBoardCellsCarryTheirColours) {
  const DisplayScreen screen = readDisplayScreen(testing::sample::displayBytes({}), false);
  const auto& lines = screen.screens.at(0).lines;
  const TextAttribute frame{15, 1, false, true};
  const TextAttribute name{11, 0, false, true};
  const TextAttribute number{15, 0, false, true};
  const TextAttribute rule{12, 0, false, true};
  EXPECT_EQ(lines[0][0].attribute, (TextAttribute{7, 0, false, true}));
  EXPECT_EQ(lines[0][33].attribute, frame);
  EXPECT_EQ(lines[1][33].byte, 0xBA);
  EXPECT_EQ(lines[8][1].attribute, name);                                  // "Main Board"
  EXPECT_EQ(lines[8][26].attribute, number);                               // " - # 000"
  EXPECT_EQ(lines[8][35].attribute, rule);                                 // the column separator
  EXPECT_EQ(lines[5][40].attribute, (TextAttribute{14, 0, false, true}));  // the title
}

TEST(DisplayScreen, ColourCodes) {
  const TextAttribute none;
  const struct {
    const char* bytes;
    const char* shown;
    TextAttribute last;  // the colour of the last cell
  } cases[] = {
      {"@0B@x", "x\n", {11, 0, false, true}},
      {"@0b@x", "@0b@x\n", none},  // lower-case hex is no code
      {"@a0@x", "@a0@x\n", none},
      {"@0G@x", "@0G@x\n", none},
      {"@0B x", "@0B x\n", none},
      {"@0B", "@0B\n", none},
      {"@", "@\n", none},
      {"@7F@x", "x\n", {15, 7, false, true}},
      {"@8E@x", "x\n", {14, 0, true, true}},  // background 8 to F blinks
      {"@F0@x", "x\n", {0, 7, true, true}},
      {"@C9@x", "x\n", {9, 4, true, true}},
      {"a@@0B@b", "a@b\n", {11, 0, false, true}},
      {"mail@me @0E@now", "mail@me now\n", {14, 0, false, true}},
      {"@0B@a\r\nb", "a\nb\n", {11, 0, false, true}},  // a colour lasts past the line end
      {"@cls@x", "@cls@x\n", none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    const DisplayScreen screen = readDisplayScreen(c.bytes, false);
    EXPECT_EQ(shownText(screen), c.shown);
    ASSERT_FALSE(screen.screens.empty());
    EXPECT_EQ(screen.screens.back().lines.back().back().attribute, c.last);
  }
}

TEST(DisplayScreen, LinesClearsAndControlBytes) {
  const struct {
    std::string bytes;
    const char* shown;
  } cases[] = {
      {"", ""},
      {"abc", "abc\n"},
      {"a\r\n", "a\n"},
      {"\r\n\r\n", "\n\n"},
      {"a\rb\nc", "a\u266Ab\u25D9c\n"},  // only CR LF ends a line
      {"\x1b[31m", "\u2190[31m\n"},      // an escape shows as its glyph
      {"\x07\x7F", "\u2022\u2302\n"},
      {"@CLS@x", "<CLS>x\n"},
      {"\fx", "<CLS>x\n"},
      {"a\r\n@CLS@b\r\n", "a\n<CLS>b\n"},
      {"ab\fcd", "ab\n<CLS>cd\n"},  // a clear ends the line it interrupts
      {"a@CLS@\f@CLS@", "a\n"},     // empty screens are left out
      {"\r\n@CLS@", "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(shownText(readDisplayScreen(c.bytes, false)), c.shown);
  }
}

TEST(DisplayScreen, RipEntryMarks) {
  const struct {
    std::string bytes;
    bool rip;
    const char* shown;
  } cases[] = {
      {"\x12"
       "3000Main\x12",
       true, "Main\n"},
      {"\x12"
       "3000Main\x12",
       false, "\u21953000Main\u2195\n"},
      // Conference 1000 as the writer lays it out: "#1000" in place of "# 000".
      {"\x12"
       "31000Thousand                 @0F@ - #1000\x12",
       true, "Thousand                  - #1000\n"},
      {"\x12"
       "31000Big @0F@ - # 1000       \x12",
       true, "Big  - # 1000       \n"},
      // Conference 100 with a name that begins with "0": three digits open it.
      {"\x12"
       "31000 Club @0F@ - # 100\x12",
       true, "0 Club  - # 100\n"},
      {"a\x12"
       "b",
       true, "a\u2195b\n"},  // a DC2 that opens nothing
      {"\x12"
       "31X\x12",
       true, "\u219531X\u2195\n"},  // too few digits
      {"\x12"
       "4000A\x12",
       true, "\u21954000A\u2195\n"},
      {"\x12"
       "3001A\r\n\x12",
       true, "A\n\u2195\n"},  // the line end closes an entry
      {"\x12"
       "3001A\x12\x12",
       true, "A\u2195\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(shownText(readDisplayScreen(c.bytes, c.rip)), c.shown);
  }
}

TEST(DisplayScreen, RipPaths) {
  const struct {
    const char* path;
    bool rip;
  } cases[] = {
      {"C:\\BBS\\LIST.RIP", true},
      {"out/list.rip", true},
      {"C:\\BBS\\RIPX.TXT", false},
      {"LIST.RIPX", true},
      {"a.Rip/list", true},
      {"RIP", false},
      {".RI", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isRipPath(c.path), c.rip) << c.path;
  }
}

}  // namespace
}  // namespace arealist
