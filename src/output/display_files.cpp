#include "output/display_files.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "console/report.h"
#include "driver/run_state.h"
#include "output/group_selection.h"

namespace arealist {

namespace {

// Code page 437 frame characters and the control characters of the file.
constexpr char kTopLeft = '\xC9';      // 201
constexpr char kTopRight = '\xBB';     // 187
constexpr char kBottomLeft = '\xC8';   // 200
constexpr char kBottomRight = '\xBC';  // 188
constexpr char kVertical = '\xBA';     // 186
constexpr char kHorizontal = '\xCD';   // 205
constexpr char kSeparator = '\xB3';    // 179
constexpr char kRipField = '\x12';     // DC2
constexpr char kFormFeed = '\x0C';

constexpr int kScreenWidth = 80;
constexpr std::size_t kRuleLength = 79;
// The first entry of a row is read into 33 characters, the second into 40.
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

bool contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

void check(RunState& state) {
  if (state.ECode > 0) {
    reportServiceError(state);
  }
}

bool headerFileExists(RunState& state, const std::string& name) {
  std::int16_t count = 0;
  state.services.fileMatchCount(name + '\0', count);
  return count > 0;
}

// Copies a header file from the current directory line by line, without its
// colour codes when the file is plain.
void copyHeaderFile(RunState& state, TextOutput& out, const std::string& name, bool colourMode) {
  TextInput& in = state.textFiles.openInput(name);
  while (!in.atEnd()) {
    std::string line = in.readLine();
    if (!colourMode) {
      line = stripColourCodes(std::move(line));
    }
    out.writeLine(line);
  }
  state.textFiles.closeInput(in);
}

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
  out.writeLine(before + kTopLeft + std::string(width, kHorizontal) + kTopRight + after);
  out.writeLine(before + kVertical + ' ' + boardName + ' ' + kVertical + after);
  out.writeLine(before + kBottomLeft + std::string(width, kHorizontal) + kBottomRight + after);
}

// The digits of an entry: characters 31-33, or 30-33 for conference 1000.
std::string_view entryDigits(std::string_view entry) {
  return entry[29] >= '0' && entry[29] <= '9' ? entry.substr(29, 4) : entry.substr(30, 3);
}

// One entry as the file shows it: `lead` after EntryColour (a blank for the first
// entry of a row; in RIP the second has none), then the name and number parts.
void appendEntry(std::string& row, std::string_view entry, const DisplayCodes& codes, bool ripMode,
                 bool firstOfRow) {
  std::string_view name = entry.substr(0, kNameLength);
  std::string_view number = entry.substr(kNameLength);
  row += codes.EntryColour;
  if (firstOfRow || !ripMode) {
    row += ' ';
  }
  if (ripMode) {
    row += kRipField;
    row += '3';
    row += entryDigits(entry);
  }
  row += name;
  row += codes.NumberColour;
  row += number;
  if (ripMode) {
    row += kRipField;
  }
}

// Writes the group's entries two to a row and empties each element once written.
void writeEntryRows(RunState& state, GroupSelection& selection, TextOutput& out,
                    const DisplayCodes& codes, bool ripMode) {
  RecordStore& store = selection.store();
  std::int16_t number = selection.storeNumber();
  std::int16_t count = state.SelectionCount;
  std::string first(kFirstEntryWidth, ' ');
  std::string second(kSecondEntryWidth, ' ');
  std::string row;
  std::int16_t length = 0;
  for (std::int16_t element = 1; element <= count; element += 2) {
    row.clear();
    first.assign(kFirstEntryWidth, ' ');
    store.storeGet(length, number, element, first, state.ECode);
    check(state);
    appendEntry(row, first, codes, ripMode, true);
    row += codes.RuleColour;
    row += ' ';
    row += kSeparator;
    row += ' ';
    store.storePut(number, element, "", state.ECode);
    check(state);
    if (element == count) {
      out.writeLine(row);
      break;
    }
    std::int16_t next = static_cast<std::int16_t>(element + 1);
    second.assign(kSecondEntryWidth, ' ');
    store.storeGet(length, number, next, second, state.ECode);
    check(state);
    appendEntry(row, second, codes, ripMode, false);
    out.writeLine(row);
    store.storePut(number, next, "", state.ECode);
    check(state);
  }
}

}  // namespace

int centringIndent(int length) {
  int indent = (kScreenWidth - (length + 2)) / 2;
  return indent < 1 ? 1 : indent;
}

std::string stripColourCodes(std::string line) {
  for (;;) {
    std::size_t p = line.find('@');
    if (p == std::string::npos) {
      return line;
    }
    std::size_t q = line.find('@', p + 1);
    if (q != p + 3) {
      return line;
    }
    line.erase(p, 4);
  }
}

void writeDisplayFile(RunState& state) {
  const OutputSpec& spec = state.Config.OutputSpecs[static_cast<std::size_t>(state.CurrentOutput)];
  // The new file stays beside the old one until commitOutput after the last line.
  TextOutput& out = state.textFiles.createOutput(spec.path);

  std::size_t rip = spec.path.find(".RIP");
  bool ripMode = rip != std::string::npos && rip > 0;
  bool colourMode = contains(spec.optionText, "/COLOR");
  const DisplayCodes& codes = colourMode ? kColourCodes : kPlainCodes;

  if (contains(spec.optionText, "/CLS")) {
    out.write(codes.ClearScreenCode);
  }

  std::string topHeader = "AREALIST.TOP";
  if (ripMode && headerFileExists(state, "AREALIST.RIP")) {
    topHeader = "AREALIST.RIP";
  }
  if (headerFileExists(state, topHeader)) {
    copyHeaderFile(state, out, topHeader, colourMode);
  } else {
    writeBoardNameBox(out, state.BoardName, colourMode);
  }
  out.writeLine(" ");

  std::string rule = std::string(codes.RuleColour) + std::string(kRuleLength, kHorizontal);
  GroupSelection selection(state);
  for (std::int16_t g = 1; g <= state.Config.GroupCount; ++g) {
    state.CurrentGroup = g;
    const GroupSpec& group = state.Config.GroupSpecs[static_cast<std::size_t>(g)];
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
      if (headerFileExists(state, name)) {
        copyHeaderFile(state, out, name, colourMode);
      }
    }
    selectGroupLines(state, selection);
    writeEntryRows(state, selection, out, codes, ripMode);
    out.writeLine("");
  }

  state.textFiles.commitOutput(out);
}

}  // namespace arealist
