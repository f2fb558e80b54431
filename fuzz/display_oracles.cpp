#include "display_oracles.h"

#include <vector>

#include "fuzz_target.h"
#include "output/header_files.h"

namespace arealist::fuzz {

namespace {

constexpr char kRipField = '\x12';  // DC2
constexpr char kCtrlZ = '\x1A';
constexpr std::size_t kNameWidth = 25;
constexpr std::string_view kNumberColour = "@0F@";
constexpr std::string_view kNumberMark = " - #";

// The file without its clear-screen code, which must be there when it asks for one.
std::string_view withoutClearScreen(const WrittenDisplayFile& file) {
  std::string_view bytes = file.bytes;
  if (!file.clearScreen) {
    return bytes;
  }
  const std::string_view code = file.colour ? "@CLS@" : "\f";
  require(bytes.starts_with(code), "a display file that asks for a clear screen begins with it");
  bytes.remove_prefix(code.size());
  return bytes;
}

// The lines of a display file, each ended by CR LF.
std::vector<std::string_view> displayLines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find("\r\n");
    require(end != std::string_view::npos, "every line of a display file ends with CR LF");
    lines.push_back(bytes.substr(0, end));
    bytes.remove_prefix(end + 2);
  }
  return lines;
}

bool allDigits(std::string_view text) {
  if (text.empty()) {
    return false;
  }
  for (char c : text) {
    if (c < '0' || c > '9') {
      return false;
    }
  }
  return true;
}

int numberOf(std::string_view digits) {
  int number = 0;
  for (char c : digits) {
    number = number * 10 + (c - '0');
  }
  return number;
}

// The number an entry shows after its name (and its colour code): " - # 007" or, for
// conference 1000, " - #1000"; -1 when there is none.
int shownNumber(std::string_view entry, bool colour) {
  if (entry.size() < kNameWidth) {
    return -1;
  }
  entry.remove_prefix(kNameWidth);
  if (colour) {
    if (!entry.starts_with(kNumberColour)) {
      return -1;
    }
    entry.remove_prefix(kNumberColour.size());
  }
  if (!entry.starts_with(kNumberMark) || entry.size() < kNumberMark.size() + 4) {
    return -1;
  }
  std::string_view digits = entry.substr(kNumberMark.size(), 4);
  if (digits[0] == ' ') {
    digits.remove_prefix(1);
  }
  return allDigits(digits) ? numberOf(digits) : -1;
}

// A line of a RIP file as the ordinary file has it: each RIP field taken out, and its
// digits checked against the number its entry shows.
std::string withoutRipFields(std::string_view line, bool colour) {
  std::string ordinary;
  int fields = 0;
  while (!line.empty()) {
    const std::size_t field = line.find(kRipField);
    ordinary += line.substr(0, field);
    if (field == std::string_view::npos) {
      break;
    }
    line.remove_prefix(field + 1);
    require(line.starts_with('3'), "a RIP field opens with DC2 and \"3\"");
    line.remove_prefix(1);
    const std::size_t close = line.find(kRipField);
    require(close != std::string_view::npos, "a RIP field is closed by a DC2");
    std::string_view entry = line.substr(0, close);
    // Four digits only for conference 1000.
    const std::size_t digits =
        entry.starts_with("1000") && shownNumber(entry.substr(4), colour) == 1000 ? 4 : 3;
    require(entry.size() >= digits && allDigits(entry.substr(0, digits)),
            "a RIP field carries the digits of its conference");
    require(shownNumber(entry.substr(digits), colour) == numberOf(entry.substr(0, digits)),
            "a RIP field carries the number its entry shows");
    // The second entry of a row has a blank in the ordinary file where the field is.
    if (fields > 0) {
      ordinary += ' ';
    }
    ordinary += entry.substr(digits);
    ++fields;
    line.remove_prefix(close + 1);
  }
  require(fields <= 2, "a row holds at most two entries");
  return ordinary;
}

}  // namespace

std::size_t headerLineCount(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find(kCtrlZ));
  std::size_t lines = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      ++i;
    }
    if (bytes[i] == '\r' || bytes[i] == '\n') {
      ++lines;
    }
  }
  const bool lastLineOpen = !bytes.empty() && bytes.back() != '\r' && bytes.back() != '\n';
  return lines + (lastLineOpen ? 1 : 0);
}

void requireColourIsPlainWithCodes(const WrittenDisplayFile& colour,
                                   const WrittenDisplayFile& plain) {
  const std::vector<std::string_view> colourLines = displayLines(withoutClearScreen(colour));
  const std::vector<std::string_view> plainLines = displayLines(withoutClearScreen(plain));
  require(colourLines.size() == plainLines.size(),
          "a colour file has as many lines as the plain file of the same groups");
  // The board's own texts (a group's title, a conference's name) go into both files as
  // they stand, with whatever looks like a colour code in them, so both sides are
  // compared without codes.
  for (std::size_t i = 0; i < colourLines.size(); ++i) {
    require(stripColourCodes(std::string(colourLines[i])) ==
                stripColourCodes(std::string(plainLines[i])),
            "a colour file without its colour codes is the plain file of the same groups", [&] {
              return "line " + std::to_string(i + 1) + ", colour: " + std::string(colourLines[i]) +
                     "\n  plain: " + std::string(plainLines[i]);
            });
  }
}

void requireRipEntriesAreTheOrdinaryOnes(const WrittenDisplayFile& rip,
                                         const WrittenDisplayFile& ordinary) {
  const std::vector<std::string_view> ripLines = displayLines(withoutClearScreen(rip));
  const std::vector<std::string_view> ordinaryLines = displayLines(withoutClearScreen(ordinary));
  require(ripLines.size() >= rip.topLines && ordinaryLines.size() >= ordinary.topLines,
          "a display file begins with its top header");
  require(ripLines.size() - rip.topLines == ordinaryLines.size() - ordinary.topLines,
          "a RIP file lists its groups in as many lines as the ordinary file");
  for (std::size_t i = 0; i + rip.topLines < ripLines.size(); ++i) {
    require(withoutRipFields(ripLines[rip.topLines + i], rip.colour) ==
                ordinaryLines[ordinary.topLines + i],
            "a RIP file without its RIP fields lists what the ordinary file lists");
  }
}

}  // namespace arealist::fuzz
