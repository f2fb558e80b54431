// Test data: the display file that the writer makes for a small board, "Sample Board"
// with two groups, "Local Areas" (conferences 0 Main Board, 1 Sysop Chat, 2 Programming)
// and "Echo Areas" (7 Astronomy, 5 Zoology, sorted), built byte by byte as the writer
// lays it out, in colour or plain, ordinary or RIP. Also the text a caller sees of it.
#pragma once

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

// The 17 lines of the display file, each without its CR LF.
inline std::vector<std::string> displayLines(const Layout& layout) {
  auto code = [&](const char* text) { return layout.colour ? std::string(text) : std::string(); };
  const std::string entry = code("@0B@");
  const std::string rule = code("@0C@");
  const std::string title = code("@0E@");
  const std::string number = code("@0F@");
  const std::string dc2 = "\x12";
  const std::string frameOpen = code("@07@") + blanks(33) + code("@1F@");
  auto name = [](const std::string& text) {
    return text + blanks(25 - static_cast<int>(text.size()));
  };
  auto first = [&](const std::string& text, const std::string& digits) {
    if (layout.rip) {
      return entry + " " + dc2 + "3" + digits + name(text) + number + " - # " + digits + dc2;
    }
    return entry + " " + name(text) + number + " - # " + digits;
  };
  auto second = [&](const std::string& text, const std::string& digits) {
    if (layout.rip) {
      return entry + dc2 + "3" + digits + name(text) + number + " - # " + digits + blanks(7) + dc2;
    }
    return entry + " " + name(text) + number + " - # " + digits + blanks(7);
  };
  const std::string separator = rule + " \xB3 ";
  const std::string ruleLine = rule + repeat("\xCD", 79);
  std::vector<std::string> lines = {
      frameOpen + "\xC9" + repeat("\xCD", 14) + "\xBB" + code("@07@"),
      frameOpen + "\xBA Sample Board \xBA" + code("@07@"),
      frameOpen + "\xC8" + repeat("\xCD", 14) + "\xBC" + code("@07@"),
      " ",
      ruleLine,
      title + blanks(33) + "Local Areas",
      ruleLine,
      "",
      first("Main Board", "000") + separator + second("Sysop Chat", "001"),
      first("Programming", "002") + separator,
      "",
      ruleLine,
      title + blanks(34) + "Echo Areas",
      ruleLine,
      "",
      first("Astronomy", "007") + separator + second("Zoology", "005"),
      "",
  };
  if (layout.clearFirst) {
    lines[0] = (layout.colour ? "@CLS@" : "\f") + lines[0];
  }
  return lines;
}

// The display file's bytes: its lines, each ending in CR LF.
inline std::string displayBytes(const Layout& layout) {
  std::string bytes;
  for (const std::string& line : displayLines(layout)) {
    bytes += line + "\r\n";
  }
  return bytes;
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
