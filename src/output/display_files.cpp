#include "output/display_files.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "base/conference_line.h"
#include "base/cp437.h"
#include "output/group_selection.h"

namespace arealist {

namespace {

// The line between two entries of a row, and the control characters of the file.
constexpr char kSeparator = cp437::kSingleVertical;
constexpr char kRipField = '\x12';  // DC2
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

bool headerFileExists(FileServices& services, const std::string& name) {
  std::int16_t count = 0;
  services.fileMatchCount(name + '\0', count);
  return count > 0;
}

// A header file is copied in pieces of at most this many bytes, so that a line of
// any length passes through in bounded memory.
constexpr std::size_t kHeaderPiece = 64 * 1024;

// Whether the four bytes at the start of `text` are a colour code "@XX@": any two
// characters but "@" between two "@".
bool opensColourCode(std::string_view text) {
  return text[0] == '@' && text[1] != '@' && text[2] != '@' && text[3] == '@';
}

// Copies a header file from the current directory line by line, in pieces, without
// its colour codes when the file is plain.
void copyHeaderFile(TextFiles& textFiles, TextOutput& out, const std::string& name,
                    bool colourMode) {
  TextInput& in = textFiles.openInput(name);
  ColourCodeStripper stripper;
  std::string kept;
  while (!in.atEnd()) {
    LinePiece piece;
    do {
      piece = in.readPiece(kHeaderPiece);
      if (colourMode) {
        out.write(piece.text);
      } else {
        kept.clear();
        stripper.add(piece.text, kept);
        out.write(kept);
      }
    } while (!piece.endsLine);
    if (!colourMode) {
      kept.clear();
      stripper.endLine(kept);
      out.write(kept);
    }
    out.writeLine("");
  }
  textFiles.closeInput(in);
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
  out.writeLine(before + cp437::kTopLeft + std::string(width, cp437::kHorizontal) +
                cp437::kTopRight + after);
  out.writeLine(before + cp437::kVertical + ' ' + boardName + ' ' + cp437::kVertical + after);
  out.writeLine(before + cp437::kBottomLeft + std::string(width, cp437::kHorizontal) +
                cp437::kBottomRight + after);
}

// An entry row, built in place: two entries and the separator between them, with
// their codes, never need more than kRoom bytes. The fixed-width parts are copied by
// their constant widths.
class EntryRow {
 public:
  void clear() { size_ = 0; }
  void add(char c) { bytes_[size_++] = c; }
  // A display code: empty in plain files, else 4 characters.
  void addCode(std::string_view code) {
    if (code.size() == 4) {
      addFixed<4>(code.data());
    }
  }
  template <std::size_t Width>
  void addFixed(const char* from) {
    std::memcpy(bytes_.data() + size_, from, Width);
    size_ += Width;
  }
  std::string_view text() const { return {bytes_.data(), size_}; }

 private:
  static constexpr std::size_t kRoom = 160;
  std::array<char, kRoom> bytes_;
  std::size_t size_ = 0;
};

// One entry as the file shows it: EntryColour, a blank (not before the second entry
// of a RIP row), in RIP the field of DC2 "3" and the digits, then the name part,
// NumberColour and the number part (8 characters after a 33-character read, 15 after
// a 40-character one), and in RIP a closing DC2.
void appendEntry(EntryRow& row, std::string_view entry, const DisplayCodes& codes, bool ripMode,
                 bool firstOfRow) {
  row.addCode(codes.EntryColour);
  if (firstOfRow || !ripMode) {
    row.add(' ');
  }
  if (ripMode) {
    row.add(kRipField);
    row.add('3');
    std::string_view digits = conferenceLineDigits(entry);
    if (digits.size() == 4) {
      row.addFixed<4>(digits.data());
    } else {
      row.addFixed<3>(digits.data());
    }
  }
  row.addFixed<kNameLength>(entry.data());
  row.addCode(codes.NumberColour);
  if (entry.size() == kFirstEntryWidth) {
    row.addFixed<kFirstEntryWidth - kNameLength>(entry.data() + kNameLength);
  } else {
    row.addFixed<kSecondEntryWidth - kNameLength>(entry.data() + kNameLength);
  }
  if (ripMode) {
    row.add(kRipField);
  }
}

// Writes the group's entries two to a row and empties each element once written.
void writeEntryRows(std::int16_t count, GroupSelection& selection, TextOutput& out,
                    const DisplayCodes& codes, bool ripMode) {
  std::string first(kFirstEntryWidth, ' ');
  std::string second(kSecondEntryWidth, ' ');
  EntryRow row;
  for (std::int16_t element = 1; element <= count; element += 2) {
    row.clear();
    first.assign(kFirstEntryWidth, ' ');
    selection.readLine(element, first);
    appendEntry(row, first, codes, ripMode, true);
    row.addCode(codes.RuleColour);
    row.add(' ');
    row.add(kSeparator);
    row.add(' ');
    selection.emptyLine(element);
    if (element == count) {
      out.writeLine(row.text());
      break;
    }
    std::int16_t next = static_cast<std::int16_t>(element + 1);
    second.assign(kSecondEntryWidth, ' ');
    selection.readLine(next, second);
    appendEntry(row, second, codes, ripMode, false);
    out.writeLine(row.text());
    selection.emptyLine(next);
  }
}

}  // namespace

int centringIndent(int length) {
  int indent = (kScreenWidth - (length + 2)) / 2;
  return indent < 1 ? 1 : indent;
}

void ColourCodeStripper::add(std::string_view piece, std::string& kept) {
  while (!piece.empty()) {
    if (stopped_) {
      kept.append(piece);
      return;
    }
    if (held_.empty()) {
      std::size_t at = piece.find('@');
      if (at == std::string_view::npos) {
        kept.append(piece);
        return;
      }
      kept.append(piece.substr(0, at));
      piece.remove_prefix(at);
      if (piece.size() >= 4) {
        // The whole candidate is in this piece.
        if (opensColourCode(piece)) {
          piece.remove_prefix(4);
        } else {
          stopped_ = true;
        }
        continue;
      }
    }
    // A candidate that runs past the piece: held until its four bytes are there.
    std::size_t take = std::min(piece.size(), 4 - held_.size());
    held_.append(piece.substr(0, take));
    piece.remove_prefix(take);
    if (held_.size() == 4) {
      if (!opensColourCode(held_)) {
        kept.append(held_);
        stopped_ = true;
      }
      held_.clear();
    }
  }
}

void ColourCodeStripper::endLine(std::string& kept) {
  // An "@" with fewer than three bytes after it opens no code.
  kept.append(held_);
  held_.clear();
  stopped_ = false;
}

std::string stripColourCodes(std::string line) {
  std::string kept;
  ColourCodeStripper stripper;
  stripper.add(line, kept);
  stripper.endLine(kept);
  return kept;
}

void writeDisplayFile(const OutputSpec& file, const Configuration& config,
                      const std::string& boardName, std::int16_t maxConference, RecordStore& store,
                      TextFiles& textFiles, FileServices& services, GroupProgress& progress) {
  // The new file stays beside the old one until commitOutput after the last line.
  TextOutput& out = textFiles.createOutput(file.path);

  std::size_t rip = file.path.find(".RIP");
  bool ripMode = rip != std::string::npos && rip > 0;
  bool colourMode = contains(file.optionText, "/COLOR");
  const DisplayCodes& codes = colourMode ? kColourCodes : kPlainCodes;

  if (contains(file.optionText, "/CLS")) {
    out.write(codes.ClearScreenCode);
  }

  std::string topHeader = "AREALIST.TOP";
  if (ripMode && headerFileExists(services, "AREALIST.RIP")) {
    topHeader = "AREALIST.RIP";
  }
  if (headerFileExists(services, topHeader)) {
    copyHeaderFile(textFiles, out, topHeader, colourMode);
  } else {
    writeBoardNameBox(out, boardName, colourMode);
  }
  out.writeLine(" ");

  std::string rule = std::string(codes.RuleColour) + std::string(kRuleLength, cp437::kHorizontal);
  GroupSelection selection(store);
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
      if (headerFileExists(services, name)) {
        copyHeaderFile(textFiles, out, name, colourMode);
      }
    }
    progress.SelectionCount = selectGroupLines(config, g, maxConference, selection);
    writeEntryRows(progress.SelectionCount, selection, out, codes, ripMode);
    out.writeLine("");
  }

  textFiles.commitOutput(out);
}

}  // namespace arealist
