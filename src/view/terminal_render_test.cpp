/*
 * Checks the terminal text byte for byte. A table covers single colour sequences; the sample board
 * is then rendered in its colour, plain and RIP layouts and compared with exact lines, or with the
 * sample's shown lines once withoutSequences has removed the sequences. The last tests cover
 * clearing the screen and a display text made of every byte value from 1 to 255.
 */
#include "view/terminal_render.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "testing/display_sample.h"

namespace arealist {
namespace {

// Empty lines are kept, and the line feed at the very end adds no extra entry.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

// `text` without its SGR sequences and clear-screen sequences.
std::string withoutSequences(const std::string& text) {
  std::string shown;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\x1b') {
      // These are the final letters of the sequences the renderer writes: "m" for colours, "H" for
      // cursor home and "J" for erasing. A sequence with another final letter would swallow text
      // up to the next of these letters.
      i = text.find_first_of("mJH", i);
    } else {
      shown += text[i];
    }
  }
  return shown;
}

TEST(TerminalRender, ColourSequencesUseTheTerminalPalette) {
  // The attribute fields are foreground, background, blink and coloured. For 12 on 6, 12 & 7 = 4
  // maps to 1 and gives 91, while 6 maps to 3 and gives 43.
  const struct {
    TextAttribute attribute;
    const char* sequence;
  } cases[] = {
      {{7, 0, false, true}, "\x1b[0;37;40m"},
      {{1, 1, false, true}, "\x1b[0;34;44m"},   // PC blue
      {{14, 0, false, true}, "\x1b[0;93;40m"},  // PC yellow
      {{15, 1, false, true}, "\x1b[0;97;44m"},
      {{11, 0, false, true}, "\x1b[0;96;40m"},
      {{12, 6, false, true}, "\x1b[0;91;43m"},
      {{3, 4, true, true}, "\x1b[0;5;36;41m"},
      {{8, 5, false, true}, "\x1b[0;90;45m"},
      {{}, "\x1b[0m"},  // no colour code seen yet: the terminal's own colours
  };
  for (const auto& c : cases) {
    EXPECT_EQ(terminalColourSequence(c.attribute), c.sequence)
        << int(c.attribute.foreground) << " on " << int(c.attribute.background);
  }
}

TEST(TerminalRender, SampleBoardInColour) {
  const std::string text =
      renderTerminal(readDisplayScreen(testing::sample::displayBytes({}), false), true);
  const std::vector<std::string> lines = splitLines(text);
  ASSERT_EQ(lines.size(), 17u);
  // In PC colours these are 7 on 0, 15 on 1, 11 on 0, 15 on 0 and 12 on 0.
  const std::string grey = "\x1b[0;37;40m";
  const std::string frame = "\x1b[0;97;44m";
  const std::string name = "\x1b[0;96;40m";
  const std::string number = "\x1b[0;97;40m";
  const std::string rule = "\x1b[0;91;40m";
  const std::string reset = "\x1b[0m";
  EXPECT_EQ(lines[0], grey + testing::sample::blanks(33) + frame + "\u2554" +
                          testing::sample::repeat("\u2550", 14) + "\u2557" + reset);
  EXPECT_EQ(lines[3], grey + " " + reset);
  EXPECT_EQ(lines[4], rule + testing::sample::repeat("\u2550", 79) + reset);
  EXPECT_EQ(lines[5], "\x1b[0;93;40m" + testing::sample::blanks(33) + "Local Areas" + reset);
  EXPECT_EQ(lines[7], "");
  // Five runs need five sequences but only one reset, at the line end, since each sequence clears
  // the colours before it.
  EXPECT_EQ(lines[8], name + " Main Board" + testing::sample::blanks(15) + number + " - # 000" +
                          rule + " \u2502 " + name + " Sysop Chat" + testing::sample::blanks(15) +
                          number + " - # 001" + testing::sample::blanks(7) + reset);
  // No entry stands to the right here, so the rule is the last run and the reset follows it
  // directly.
  EXPECT_EQ(lines[9], name + " Programming" + testing::sample::blanks(14) + number + " - # 002" +
                          rule + " \u2502 " + reset);
}

TEST(TerminalRender, SampleBoardPlainAndRipWithoutColour) {
  // With a file that has no colours, asking for colour changes nothing: its cells equal the
  // default attribute that each line starts with, so no sequence is sent.
  const struct {
    testing::sample::Layout layout;
    bool colour;  // asked of the renderer
  } cases[] = {
      {{true, false, false}, false}, {{false, false, false}, false},
      {{false, false, false}, true},  // a plain file has nothing to colour
      {{true, true, false}, false},  {{false, true, false}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "colour file " << c.layout.colour << " rip "
                                      << c.layout.rip << " colour shown " << c.colour);
    const DisplayScreen screen =
        readDisplayScreen(testing::sample::displayBytes(c.layout), c.layout.rip);
    EXPECT_EQ(renderTerminal(screen, c.colour),
              testing::sample::joinLines(testing::sample::shownLines(c.layout.rip)));
  }
}

TEST(TerminalRender, ColourFormHoldsTheShownTextBetweenItsSequences) {
  const struct {
    testing::sample::Layout layout;
  } cases[] = {{{true, false, false}}, {{true, true, false}}, {{true, false, true}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "rip " << c.layout.rip << " clear " << c.layout.clearFirst);
    const std::string text = renderTerminal(
        readDisplayScreen(testing::sample::displayBytes(c.layout), c.layout.rip), true);
    // The whole text is compared, not a list of lines, so the line feeds must match too.
    EXPECT_EQ(withoutSequences(text),
              testing::sample::joinLines(testing::sample::shownLines(c.layout.rip)));
  }
}

TEST(TerminalRender, RipEntryInColour) {
  const std::string text = renderTerminal(
      readDisplayScreen(testing::sample::displayBytes({true, true, false}), true), true);
  const std::vector<std::string> lines = splitLines(text);
  ASSERT_EQ(lines.size(), 17u);
  // The second name directly follows its colour sequence; in the layout without RIP entries a
  // blank comes between them.
  EXPECT_EQ(lines[8], "\x1b[0;96;40m Main Board" + testing::sample::blanks(15) +
                          "\x1b[0;97;40m - # 000" + "\x1b[0;91;40m \u2502 \x1b[0;96;40mSysop Chat" +
                          testing::sample::blanks(15) + "\x1b[0;97;40m - # 001" +
                          testing::sample::blanks(7) + "\x1b[0m");
}

TEST(TerminalRender, ClearScreenClearsTheTerminalOnlyInColour) {
  const DisplayScreen screen =
      readDisplayScreen(testing::sample::displayBytes({true, false, true}), false);
  const std::string colour = renderTerminal(screen, true);
  // The terminal must be cleared before the first colour is set and the first text written, hence
  // the prefix test.
  EXPECT_EQ(colour.rfind("\x1b[H\x1b[2J\x1b[0;37;40m", 0), 0u) << colour.substr(0, 20);
  // Without colour the clear-screen code leaves no trace: the text equals that of a sample without
  // it.
  EXPECT_EQ(renderTerminal(screen, false),
            testing::sample::joinLines(testing::sample::shownLines(false)));
}

TEST(TerminalRender, NoControlByteReachesTheTerminal) {
  std::string every;
  for (int byte = 1; byte < 256; ++byte) {
    every += static_cast<char>(byte);
  }
  // Both forms are needed: with colour the renderer's own escapes are allowed, without it a single
  // escape fails the test.
  for (bool colour : {false, true}) {
    const std::string text = renderTerminal(readDisplayScreen(every, true), colour);
    for (std::size_t i = 0; i < text.size(); ++i) {
      // Where char is signed, bytes from 0x80 up are negative and would fail the comparison with
      // 0x20 below, although they are ordinary parts of UTF-8 glyphs.
      const auto c = static_cast<unsigned char>(text[i]);
      if (c == 0x1b) {
        ASSERT_TRUE(colour) << "an escape in plain text at " << i;
        continue;
      }
      EXPECT_TRUE(c >= 0x20 || c == '\n') << "control byte " << int(c) << " at " << i;
    }
  }
}

}  // namespace
}  // namespace arealist
