#include "output/display_files.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>

#include "base/conference_line.h"
#include "base/cp437.h"
#include "output/group_selection.h"
#include "output/header_files.h"

namespace arealist {

namespace {

// The line between two entries of a row, and the control characters of the file.
constexpr char kSeparator = cp437::kSingleVertical;
constexpr char kRipField = '\x12';  // DC2
constexpr char kFormFeed = '\x0C';

constexpr int kScreenWidth = 80;
constexpr std::size_t kRuleLength = 79;
// A row's first entry shows 33 characters of its line, the second all 40.
constexpr std::size_t kFirstEntryWidth = 33;
constexpr std::size_t kSecondEntryWidth = 40;
constexpr std::size_t kNameLength = 25;

// The frame around the board name, in colour mode only.
constexpr std::string_view kFrameOutside = "@07@";
constexpr std::string_view kFrameInside = "@1F@";

struct DisplayCodes {
  std::string_view EntryColour;
  std::string_view RuleColour;
  std::string_view TitleColour;
  std::string_view NumberColour;
  std::string_view ClearScreenCode;
};

constexpr DisplayCodes kColourCodes{"@0B@", "@0C@", "@0E@", "@0F@", "@CLS@"};
constexpr DisplayCodes kPlainCodes{"", "", "", "", std::string_view(&kFormFeed, 1)};

void writeBoardNameBox(TextOutput& out, const std::string& boardName, bool colourMode) {
  std::size_t width = boardName.size() + 2;
  std::string indent(static_cast<std::size_t>(centringIndent(static_cast<int>(boardName.size()))),
                     ' ');
  std::string before = indent;
  std::string after;
  if (colourMode) {
    before = std::string(kFrameOutside) + indent + std::string(kFrameInside);
    after = kFrameOutside;
  }
  out.writeLine(before + cp437::kTopLeft + std::string(width, cp437::kHorizontal) +
                cp437::kTopRight + after);
  out.writeLine(before + cp437::kVertical + ' ' + boardName + ' ' + cp437::kVertical + after);
  out.writeLine(before + cp437::kBottomLeft + std::string(width, cp437::kHorizontal) +
                cp437::kBottomRight + after);
}

// The entry rows of a group, laid out straight into one block of bytes that goes to
// the display file whenever it is nearly full: no allocation per row, and every
// fixed-width part copied by its constant width.
class EntryRows {
 public:
  EntryRows(TextOutput& out, const DisplayCodes& codes, bool ripMode)
      : out_(out), codes_(codes), ripMode_(ripMode) {}
  EntryRows(const EntryRows&) = delete;
  EntryRows& operator=(const EntryRows&) = delete;

  // One row: `first` (the row's first entry), the separator, and `second` unless it
  // is empty (the last row of an odd count ends with the separator), then CR LF.
  // Each entry is a selected line of 40 characters.
  void row(std::string_view first, std::string_view second) {
    if (kRoom - size_ < kLongestRow) {
      flush();
    }
    entry(first.substr(0, kFirstEntryWidth), true);
    code(codes_.RuleColour);
    add(' ');
    add(kSeparator);
    add(' ');
    if (!second.empty()) {
      entry(second, false);
    }
    add('\r');
    add('\n');
  }

  // Writes the rows laid out so far.
  void flush() {
    out_.write({bytes_.get(), size_});
    size_ = 0;
  }

 private:
  // Two entries with their codes, the separator and the line end.
  static constexpr std::size_t kLongestRow = 2 * 56 + 9;
  static constexpr std::size_t kRoom = 4 * 1024;

  void add(char c) { bytes_[size_++] = c; }
  // A display code: empty in plain files, else 4 characters.
  void code(std::string_view text) {
    if (text.size() == 4) {
      fixed<4>(text.data());
    }
  }
  template <std::size_t Width>
  void fixed(const char* from) {
    std::memcpy(bytes_.get() + size_, from, Width);
    size_ += Width;
  }

  // One entry as the file shows it: EntryColour, a blank (not before the second
  // entry of a RIP row), in RIP the field of DC2 "3" and the digits, then the name
  // part, NumberColour and the number part (8 characters in a first entry of 33, 15
  // in a second one of 40), and in RIP a closing DC2.
  void entry(std::string_view text, bool firstOfRow) {
    code(codes_.EntryColour);
    if (firstOfRow || !ripMode_) {
      add(' ');
    }
    if (ripMode_) {
      add(kRipField);
      add('3');
      std::string_view digits = conferenceLineDigits(text);
      if (digits.size() == 4) {
        fixed<4>(digits.data());
      } else {
        fixed<3>(digits.data());
      }
    }
    fixed<kNameLength>(text.data());
    code(codes_.NumberColour);
    if (text.size() == kFirstEntryWidth) {
      fixed<kFirstEntryWidth - kNameLength>(text.data() + kNameLength);
    } else {
      fixed<kSecondEntryWidth - kNameLength>(text.data() + kNameLength);
    }
    if (ripMode_) {
      add(kRipField);
    }
  }

  TextOutput& out_;
  const DisplayCodes& codes_;
  const bool ripMode_;
  // On the heap: the stack may be small.
  std::unique_ptr<char[]> bytes_ = std::make_unique_for_overwrite<char[]>(kRoom);
  std::size_t size_ = 0;
};

// The rows of a group selected for this file: each element is read (40 characters,
// of which a first entry shows 33), noted in `orders` and emptied once written.
void writeSelectedRows(std::int16_t group, std::int16_t count, GroupSelection& selection,
                       GroupOrders& orders, EntryRows& rows) {
  std::string first(kSecondEntryWidth, ' ');
  std::string second(kSecondEntryWidth, ' ');
  orders.start(group, count);
  for (std::int16_t element = 1; element <= count; element += 2) {
    selection.readLine(element, first);
    orders.note(group, first);
    selection.emptyLine(element);
    if (element == count) {
      rows.row(first, {});
      break;
    }
    std::int16_t next = static_cast<std::int16_t>(element + 1);
    selection.readLine(next, second);
    orders.note(group, second);
    rows.row(first, second);
    selection.emptyLine(next);
  }
  orders.finish(group);
}

// The rows of a group whose order an earlier file noted.
void writeNotedRows(std::int16_t group, const GroupOrders& orders, EntryRows& rows) {
  std::string_view first;
  orders.forEachLine(group, [&](std::string_view line) {
    if (first.empty()) {
      first = line;
    } else {
      rows.row(first, line);
      first = {};
    }
  });
  if (!first.empty()) {
    rows.row(first, {});
  }
}

}  // namespace

void keepHeaderFilesUnwritten(TextFiles& textFiles) {
  textFiles.keepNameUnwritten("AREALIST.TOP");
  textFiles.keepNameUnwritten("AREALIST.RIP");
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    textFiles.keepNameUnwritten(std::string("AREALIST.") + letter);
  }
}

bool headerFileExists(FileServices& services, const std::string& name) {
  std::int16_t count = 0;
  services.fileMatchCount(name + '\0', count);
  return count > 0;
}

std::string topHeaderFile(bool ripMode, const std::function<bool(const std::string&)>& exists) {
  if (ripMode && exists("AREALIST.RIP")) {
    return "AREALIST.RIP";
  }
  return exists("AREALIST.TOP") ? "AREALIST.TOP" : std::string();
}

std::string topHeaderFile(FileServices& services, bool ripMode) {
  return topHeaderFile(ripMode,
                       [&](const std::string& name) { return headerFileExists(services, name); });
}

int centringIndent(int length) {
  int indent = (kScreenWidth - (length + 2)) / 2;
  return indent < 1 ? 1 : indent;
}

void writeDisplayFile(const OutputSpec& file, const Configuration& config,
                      const std::string& boardName, std::int16_t maxConference, RecordStore& store,
                      TextFiles& textFiles, FileServices& services, DisplayFileMemory& memory,
                      GroupProgress& progress) {
  // The new file stays beside the old one until commitOutput after the last line.
  TextOutput& out = textFiles.createOutput(file.path);

  bool ripMode = isRipPath(file.path);
  bool colourMode = asksForColour(file.optionText);
  const DisplayCodes& codes = colourMode ? kColourCodes : kPlainCodes;
  HeaderFiles& headers = memory.headers;

  if (asksForClearScreen(file.optionText)) {
    out.write(codes.ClearScreenCode);
  }

  const std::string topHeader = topHeaderFile(
      ripMode, [&](const std::string& name) { return headers.exists(services, name); });
  if (!topHeader.empty()) {
    headers.copy(textFiles, out, topHeader, colourMode);
  } else {
    writeBoardNameBox(out, boardName, colourMode);
  }
  out.writeLine(" ");

  std::string rule = std::string(codes.RuleColour) + std::string(kRuleLength, cp437::kHorizontal);
  GroupSelection selection(store);
  EntryRows rows(out, codes, ripMode);
  for (std::int16_t g = 1; g <= config.GroupCount; ++g) {
    progress.CurrentGroup = g;
    const GroupSpec& group = config.GroupSpecs[static_cast<std::size_t>(g)];
    out.writeLine(rule);
    out.writeLine(
        std::string(codes.TitleColour) +
        std::string(static_cast<std::size_t>(centringIndent(static_cast<int>(group.title.size()))),
                    ' ') +
        group.title);
    out.writeLine(rule);
    out.writeLine("");
    if (!group.headerLetter.empty()) {
      std::string name = "AREALIST." + group.headerLetter;
      if (headers.exists(services, name)) {
        headers.copy(textFiles, out, name, colourMode);
      }
    }
    if (memory.orders.known(g)) {
      progress.SelectionCount = memory.orders.count(g);
      writeNotedRows(g, memory.orders, rows);
    } else {
      progress.SelectionCount = selectGroupLines(config, g, maxConference, selection);
      writeSelectedRows(g, progress.SelectionCount, selection, memory.orders, rows);
    }
    rows.flush();
    out.writeLine("");
  }

  textFiles.commitOutput(out);
}

}  // namespace arealist
