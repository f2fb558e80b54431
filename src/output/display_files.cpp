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
#include "base/line_geometry.h"
#include "output/group_selection.h"
#include "output/header_files.h"

namespace arealist {

namespace {

// The line between two entries of a row, and the control characters of the file.
constexpr char kSeparator = cp437::kSingleVertical;
constexpr char kRipField = '\x12';  // DC2
constexpr char kFormFeed = '\x0C';

// A rule runs across the caller's screen but for its last column.
constexpr auto kRuleLength = static_cast<std::size_t>(kScreenColumns - 1);
// A row's first entry shows the ConferenceLine of its selected line, the second all of
// it; both begin with the name.
constexpr auto kFirstEntryWidth = static_cast<std::size_t>(kConferenceLineLength);
constexpr auto kSecondEntryWidth = static_cast<std::size_t>(kSelectedLineLength);
constexpr auto kNameLength = static_cast<std::size_t>(kConferenceNameWidth);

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
// fixed-width part copied by its constant width. A row is laid out through a cursor
// of its own, which the compiler keeps in a register (a position kept in the object
// would be read back after every byte written, since bytes may alias it), and each
// display code is copied as 4 bytes and passed over as its length (4, or 0 in a
// plain file), so that a row takes no branch on the file's kind.
class EntryRows {
 public:
  EntryRows(TextOutput& out, const DisplayCodes& codes, bool ripMode)
      : out_(out),
        entryColour_(codes.EntryColour),
        ruleColour_(codes.RuleColour),
        numberColour_(codes.NumberColour),
        ripMode_(ripMode) {}
  EntryRows(const EntryRows&) = delete;
  EntryRows& operator=(const EntryRows&) = delete;

  // One row: `first` (the row's first entry), the separator, and `second` unless it
  // is empty (the last row of an odd count ends with the separator), then CR LF.
  // Each entry is a selected line of 40 characters.
  void row(std::string_view first, std::string_view second) {
    if (kRoom - size_ < kLongestRow) {
      flush();
    }
    char* at = bytes_.get() + size_;
    at = entry(at, first.substr(0, kFirstEntryWidth), true);
    at = code(at, ruleColour_);
    *at++ = ' ';
    *at++ = kSeparator;
    *at++ = ' ';
    if (!second.empty()) {
      at = entry(at, second, false);
    }
    *at++ = '\r';
    *at++ = '\n';
    size_ = static_cast<std::size_t>(at - bytes_.get());
  }

  // Writes the rows laid out so far.
  void flush() {
    out_.write({bytes_.get(), size_});
    size_ = 0;
  }

 private:
  // Two entries with their codes, the separator and the line end, and the 4 bytes a
  // code may copy past its length.
  static constexpr std::size_t kLongestRow = 2 * 56 + 9 + 4;
  static constexpr std::size_t kRoom = 4 * 1024;

  // A display code (empty in plain files, else 4 characters), as 4 bytes and a length.
  struct Code {
    explicit Code(std::string_view text) : length(text.size() == 4 ? 4 : 0) {
      std::memcpy(bytes, text.size() == 4 ? text.data() : "    ", 4);
    }
    char bytes[4];
    std::size_t length;
  };

  static char* code(char* at, const Code& code) {
    std::memcpy(at, code.bytes, 4);
    return at + code.length;
  }
  template <std::size_t Width>
  static char* fixed(char* at, const char* from) {
    std::memcpy(at, from, Width);
    return at + Width;
  }

  // One entry as the file shows it: EntryColour, a blank (not before the second
  // entry of a RIP row), in RIP the field of DC2 "3" and the digits, then the name
  // part, NumberColour and the number part (8 characters in a first entry of 33, 15
  // in a second one of 40), and in RIP a closing DC2.
  char* entry(char* at, std::string_view text, bool firstOfRow) const {
    at = code(at, entryColour_);
    if (firstOfRow || !ripMode_) {
      *at++ = ' ';
    }
    if (ripMode_) {
      *at++ = kRipField;
      *at++ = '3';
      std::string_view digits = conferenceLineDigits(text);
      at = digits.size() == 4 ? fixed<4>(at, digits.data()) : fixed<3>(at, digits.data());
    }
    at = fixed<kNameLength>(at, text.data());
    at = code(at, numberColour_);
    if (text.size() == kFirstEntryWidth) {
      at = fixed<kFirstEntryWidth - kNameLength>(at, text.data() + kNameLength);
    } else {
      at = fixed<kSecondEntryWidth - kNameLength>(at, text.data() + kNameLength);
    }
    if (ripMode_) {
      *at++ = kRipField;
    }
    return at;
  }

  TextOutput& out_;
  const Code entryColour_;
  const Code ruleColour_;
  const Code numberColour_;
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
  int indent = (kScreenColumns - (length + 2)) / 2;
  return indent < 1 ? 1 : indent;
}

void writeDisplayFile(const OutputSpec& file, const Configuration& config,
                      const std::string& boardName, std::int16_t maxConference, RecordStore& store,
                      TextFiles& textFiles, FileServices& services, DisplayFileMemory& memory) {
  // The new file stays beside the old one until it is put in place, after its last
  // line has been finished.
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
      writeNotedRows(g, memory.orders, rows);
    } else {
      const std::int16_t selectionCount = selectGroupLines(config, g, maxConference, selection);
      writeSelectedRows(g, selectionCount, selection, memory.orders, rows);
    }
    rows.flush();
    out.writeLine("");
  }

  textFiles.finishOutput(out);
}

}  // namespace arealist
