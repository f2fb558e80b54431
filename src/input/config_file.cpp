#include "input/config_file.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include "base/failures.h"
#include "base/text.h"
#include "input/input_files.h"

namespace arealist {

namespace {

// A position that the include list does not hold ("," or "-" absent).
constexpr std::size_t kAbsent = 9999;

// What breaks the form, in words.
constexpr const char* kEleventhOutput = "an eleventh OUTFILE= line (10 display files at most)";
constexpr const char* kNoDrive = "the path after OUTFILE= does not begin with a drive and \":\\\"";
constexpr const char* kNoInclude = "a GROUP= line without /INCLUDE=";
constexpr const char* kTwoDashes = "two \"-\" in one item of the include list";
constexpr const char* kLeadingDash = "an item of the include list begins with \"-\"";
constexpr const char* kLongBeforeComma =
    "a number of more than 3 characters before \",\" in the include list";
constexpr const char* kLongBeforeDash =
    "a number of more than 3 characters before \"-\" in the include list";
constexpr const char* kNoGroup = "no GROUP= line in the file";
std::string tooLongCause() {
  return "a line of more than " + std::to_string(kLongestConfigurationLine) + " bytes";
}

std::string trimBlanks(std::string_view text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) {
    return {};
  }
  std::size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

// The value that the leading decimal digits of `text` form; 0 when it begins with any
// other character. A value past the 16-bit range stays at its top, which is above
// every conference number, so it is treated as any number above 1000.
std::int16_t leadingValue(std::string_view text) {
  constexpr int kTop = std::numeric_limits<std::int16_t>::max();
  int value = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') {
      break;
    }
    value = std::min(kTop, value * 10 + (ch - '0'));
  }
  return static_cast<std::int16_t>(value);
}

// The 1-based position of the first `ch` in `text`, kAbsent when there is none.
std::size_t positionOf(std::string_view text, char ch) {
  std::size_t index = text.find(ch);
  return index == std::string_view::npos ? kAbsent : index + 1;
}

void markConferences(IncludeTable& includes, int group, int first, int last) {
  for (int conference = first; conference <= std::min<int>(last, kHighestConference);
       ++conference) {
    includes(conference, group) = kTrue;
  }
}

// Takes `count` characters at `index` out of the line and its key copy alike (fewer
// when the texts end sooner).
void removeFromBoth(std::string& line, std::string& key, std::size_t index, std::size_t count) {
  line.erase(index, count);
  key.erase(index, count);
}

// The reading of one output line. Returns what breaks the form, or null.
const char* readOutputLine(const std::string& key, Configuration& config) {
  ++config.OutputCount;
  if (config.OutputCount > kMaxOutputs) {
    return kEleventhOutput;
  }
  std::string path = trimBlanks(std::string_view(key).substr(kOutputKey.size()));
  // A drive letter (any character is accepted) and ":\" must begin the path.
  if (path.find(":\\") != 1) {
    return kNoDrive;
  }
  OutputSpec& output = config.OutputSpecs.at(static_cast<std::size_t>(config.OutputCount));
  std::size_t blank = path.find(' ');
  output.optionText.clear();
  if (blank != std::string::npos) {
    output.optionText = path.substr(blank);
    path.resize(blank);
  }
  output.path = std::move(path);
  return nullptr;
}

// The reading of one group line; `line` and `key` are shortened as the options are
// taken out. Returns what breaks the form, or null; on a format error `line` is in
// the state to show.
const char* readGroupLine(std::string& line, std::string& key, Configuration& config) {
  ++config.GroupCount;
  const int group = config.GroupCount;
  GroupSpec& settings = config.GroupSpecs.at(static_cast<std::size_t>(group));

  std::size_t sort = key.find(kSortOption);
  settings.sortFlag = sort == std::string::npos ? kFalse : kTrue;
  if (sort != std::string::npos) {
    removeFromBoth(line, key, sort, kSortOption.size());
  }

  settings.headerLetter.clear();
  std::size_t header = key.find(kHeaderOption);
  if (header != std::string::npos) {
    // The one character after "/HEADER=" names the header file; a line that ends
    // right after it gives no letter, as any character other than A to Z does.
    std::size_t letterIndex = header + kHeaderOption.size();
    if (letterIndex < key.size()) {
      char letter = key.at(letterIndex);
      if (letter >= 'A' && letter <= 'Z') {
        settings.headerLetter = std::string(1, letter);
      }
    }
    removeFromBoth(line, key, header, kHeaderOption.size() + 1);
  }

  std::size_t include = key.find(kIncludeOption);
  if (include == std::string::npos) {
    return kNoInclude;
  }
  line.resize(include);
  settings.title = trimBlanks(std::string_view(line).substr(kGroupKey.size()));
  std::string_view includeText = std::string_view(key).substr(include + kIncludeOption.size());
  return includeListFault(includeText, group, config.Includes);
}

}  // namespace

// A line is read through its key copy, upperAscii(line): ASCII letters upper-cased and
// every other byte (code page 437 letters too) kept, so that it stays as long as the
// line and positions agree in both.

ConfigLineKind configLineKind(std::string_view line) {
  const std::string key = upperAscii(line);
  if (key.starts_with(kOutputKey)) {
    return ConfigLineKind::kOutput;
  }
  if (key.starts_with(kGroupKey)) {
    return ConfigLineKind::kGroup;
  }
  return ConfigLineKind::kPassedOver;
}

const char* includeListFault(std::string_view text, int group, IncludeTable& includes) {
  // First pass: the list without its blanks, at most one "-" in each item.
  std::string compact;
  compact.reserve(text.size());
  bool dashSeen = false;
  for (char ch : text) {
    if (ch == ' ') {
      continue;
    }
    compact.push_back(ch);
    if (ch == '-') {
      if (dashSeen) {
        return kTwoDashes;
      }
      dashSeen = true;
    } else if (ch == ',') {
      dashSeen = false;
    }
  }

  // Second pass: one item per round, from the left. Every round either ends the list
  // or takes at least one item separator or range "-" off its front.
  std::string_view list = compact;
  for (;;) {
    std::size_t comma = positionOf(list, ',');
    std::size_t dash = positionOf(list, '-');
    if (comma == kAbsent && dash == kAbsent) {
      // One last number, read by its first 4 characters (0 for an empty list).
      std::int16_t value = leadingValue(list.substr(0, 4));
      markConferences(includes, group, value, value);
      return nullptr;
    }
    if (dash > comma) {
      // A single number and its ",".
      if (comma > 4) {
        return kLongBeforeComma;
      }
      std::int16_t value = leadingValue(list.substr(0, comma));
      markConferences(includes, group, value, value);
      if (list.size() <= comma) {
        return nullptr;
      }
      list.remove_prefix(comma);
      continue;
    }
    // A range a-b. An item that begins with "-" has no first number; taking it as
    // malformed also keeps the list shrinking.
    if (dash == 1) {
      return kLeadingDash;
    }
    if (dash > 4) {
      return kLongBeforeDash;
    }
    std::int16_t first = leadingValue(list.substr(0, dash - 1));
    list.remove_prefix(dash);
    std::size_t rangeComma = list.find(',');
    std::int16_t last = 0;
    if (rangeComma == std::string_view::npos) {
      // The list is left as it is: the next round reads this second number once more,
      // as a single last number.
      last = leadingValue(list.substr(0, 4));
    } else {
      last = leadingValue(list.substr(0, rangeComma));
      // A "," that ends the list stays, and the next round reads the number once more.
      if (list.size() > rangeComma + 1) {
        list.remove_prefix(rangeComma + 1);
      }
    }
    markConferences(includes, group, first, last);
  }
}

std::optional<ConfigFormatError> parseConfigurationLines(
    const ConfigLineSource& nextLine, Configuration& config, std::vector<ConfigLineRead>* linesRead,
    std::vector<ConfigFormatError>* everyError) {
  config.GroupCount = 0;
  std::optional<ConfigFormatError> first;
  std::string line;
  std::string whole;
  int number = 0;
  while (std::optional<std::string> read = nextLine()) {
    line = std::move(*read);
    whole = line;
    ++number;
    const char* fault = nullptr;
    std::string cause;
    ConfigLineKind kind = ConfigLineKind::kPassedOver;
    if (line.size() > kLongestConfigurationLine) {
      // Whatever kind of line it is, it is shown by its first bytes.
      line.resize(kLongestConfigurationLine);
      whole = line;
      cause = tooLongCause();
    } else {
      std::string key = upperAscii(line);
      kind = configLineKind(line);
      if (kind == ConfigLineKind::kOutput) {
        fault = readOutputLine(key, config);
      } else if (kind == ConfigLineKind::kGroup) {
        fault = readGroupLine(line, key, config);
      }
      if (fault != nullptr) {
        cause = fault;
      }
    }
    const bool malformed = !cause.empty();
    if (linesRead != nullptr) {
      int slot = kind == ConfigLineKind::kOutput  ? config.OutputCount
                 : kind == ConfigLineKind::kGroup ? config.GroupCount
                                                  : 0;
      linesRead->push_back(ConfigLineRead{number, whole, kind, slot, malformed});
    }
    if (malformed) {
      ConfigFormatError error{line, number, whole, std::move(cause)};
      if (everyError == nullptr) {
        return error;
      }
      everyError->push_back(error);
      if (!first) {
        first = std::move(error);
      }
      // An output line past the tenth fills no slot: the next one is past it too.
      config.OutputCount = std::min<std::int16_t>(config.OutputCount, kMaxOutputs);
    }
    if (kind == ConfigLineKind::kGroup && config.GroupCount >= kMaxGroups) {
      return first;
    }
  }
  if (config.GroupCount == 0) {
    ConfigFormatError error{line, number, whole, kNoGroup};
    if (everyError == nullptr) {
      return error;
    }
    everyError->push_back(error);
    if (!first) {
      first = std::move(error);
    }
  }
  return first;
}

std::optional<ConfigFormatError> parseConfigurationLines(const std::vector<std::string>& lines,
                                                         Configuration& config) {
  std::size_t next = 0;
  return parseConfigurationLines(
      [&]() -> std::optional<std::string> {
        if (next == lines.size()) {
          return std::nullopt;
        }
        return lines[next++];
      },
      config);
}

namespace {

// The first line of the file into `line`, with the bound of every line; `fits` is
// false for a longer one, as readLine answers. A UTF-8 byte-order mark before it (an
// editor's, never the start of a line the format can use) is passed over and does not
// count towards the bound. Returns whether the file began with one.
bool readFirstLine(TextInput& file, std::string& line, bool& fits) {
  std::string start;
  bool ended = false;
  while (start.size() < kUtf8ByteOrderMark.size() && !ended) {
    LinePiece piece = file.readPiece(kUtf8ByteOrderMark.size() - start.size());
    start.append(piece.text);
    ended = piece.endsLine;
  }
  const bool marked = start == kUtf8ByteOrderMark;
  if (marked) {
    start.clear();
  }
  fits = true;
  if (!ended) {
    fits = file.readLine(line, kLongestConfigurationLine - start.size());
  }
  line.insert(0, start);
  return marked;
}

}  // namespace

void readConfigurationFile(TextFiles& textFiles, const std::string& configFilePath,
                           Configuration& config, ConfigurationTrace* trace) {
  TextInput& file = textFiles.openInput(configFilePath);
  const bool readOn = trace != nullptr;
  bool firstLine = true;
  bool byteOrderMark = false;
  std::optional<ConfigFormatError> error = parseConfigurationLines(
      [&file, readOn, &firstLine, &byteOrderMark]() -> std::optional<std::string> {
        std::string line;
        if (file.atEnd()) {
          return std::nullopt;
        }
        bool fits = true;
        if (firstLine) {
          firstLine = false;
          byteOrderMark = readFirstLine(file, line, fits);
        } else {
          fits = file.readLine(line, kLongestConfigurationLine);
        }
        if (!fits && readOn) {
          // The rest of the line is passed over in pieces, in bounded memory, to read
          // on from the next one.
          while (!file.readPiece(kLongestConfigurationLine).endsLine) {
          }
        }
        return line;
      },
      config, readOn ? &trace->linesRead : nullptr, readOn ? &trace->formatErrors : nullptr);
  if (readOn) {
    trace->byteOrderMark = byteOrderMark;
    int number = static_cast<int>(trace->linesRead.size());
    std::string line;
    // The lines after the reading's end are noted for the check, as long as each is
    // one the format can use.
    while (!file.atEnd() && file.readLine(line, kLongestConfigurationLine)) {
      trace->linesNotRead.push_back(ConfigLineRead{++number, line, configLineKind(line), 0});
    }
  }
  textFiles.closeInput(file);
  if (error && !readOn) {
    throw FatalInputFailure(
        std::string(kConfigFormatErrorText), std::move(error->badLine),
        InputPlace{configFilePath, error->lineNumber, std::move(error->wholeLine), error->cause});
  }
}

}  // namespace arealist
