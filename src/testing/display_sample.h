// Test data: the display files of the worked example, "Sample Board" with two groups,
// "Local Areas" (conferences 0 Main Board, 1 Sysop Chat, 2 Programming) and "Echo
// Areas" (7 Astronomy, 5 Zoology, sorted), as the writer makes them in colour or plain,
// ordinary or RIP, with or without the clear-screen code: one copy of each, the files
// of tests/expected/worked-example in the source tree (AREALIST_SOURCE_DIR). Also the
// text a caller sees of them.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace arealist::testing::sample {

struct Layout {
  bool colour = true;
  bool rip = false;
  bool clearFirst = false;
};

inline std::string repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) {
    out += text;
  }
  return out;
}

inline std::string blanks(int count) {
  return std::string(static_cast<std::size_t>(count), ' ');
}

// The folder of the expected display files.
inline std::filesystem::path expectedFolder() {
  return std::filesystem::path(AREALIST_SOURCE_DIR) / "tests" / "expected" / "worked-example";
}

// The name of the expected display file of `layout` (there is none of a RIP file with
// the clear-screen code).
inline std::string expectedFileName(const Layout& layout) {
  if (layout.clearFirst) {
    return layout.colour ? "CLEAR.BBS" : "CLEAR.TXT";
  }
  if (layout.rip) {
    return layout.colour ? "COLOUR.RIP" : "PLAIN.RIP";
  }
  return layout.colour ? "COLOUR.BBS" : "PLAIN.TXT";
}

// The display file's bytes: its 17 lines, each ending in CR LF.
inline std::string displayBytes(const Layout& layout) {
  if (layout.rip && layout.clearFirst) {
    throw std::invalid_argument("the worked example has no RIP file with the clear-screen code");
  }
  const std::filesystem::path path = expectedFolder() / expectedFileName(layout);
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    throw std::runtime_error("cannot read " + path.string());
  }
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The 17 lines a caller's terminal shows of it, in UTF-8, without colours.
inline std::vector<std::string> shownLines(bool rip) {
  const std::string ruleLine = repeat("\u2550", 79);
  const std::string gap = rip ? " " : "  ";
  return {
      blanks(33) + "\u2554" + repeat("\u2550", 14) + "\u2557",
      blanks(33) + "\u2551 Sample Board \u2551",
      blanks(33) + "\u255A" + repeat("\u2550", 14) + "\u255D",
      " ",
      ruleLine,
      blanks(33) + "Local Areas",
      ruleLine,
      "",
      " Main Board" + blanks(15) + " - # 000 \u2502" + gap + "Sysop Chat" + blanks(15) +
          " - # 001" + blanks(7),
      " Programming" + blanks(14) + " - # 002 \u2502 ",
      "",
      ruleLine,
      blanks(34) + "Echo Areas",
      ruleLine,
      "",
      " Astronomy" + blanks(16) + " - # 007 \u2502" + gap + "Zoology" + blanks(18) + " - # 005" +
          blanks(7),
      "",
  };
}

inline std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    out += line + "\n";
  }
  return out;
}

}  // namespace arealist::testing::sample
