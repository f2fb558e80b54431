/*
 * Turns the record of how the configuration was read into warnings, without changing that record
 * or the tables. One pass takes the lines in file order and picks a check by the kind the reading
 * gave them: passed-over lines are compared with the keywords, output and group lines have their
 * option words examined. Lines after the reading's end follow. A second, separate pass holds the
 * include table against the board's conferences. Both find a line's settings through its slot
 * number, so the trace and the configuration must come from the same reading.
 */
#include "input/config_check.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "base/text.h"

namespace arealist {
namespace {

// A key that differs from a keyword by at most this many letters looks meant as it.
constexpr std::size_t kMisspeltLetters = 2;
// Shorter words are not compared at all, because two changes are a large part of them: "GRP" is
// two insertions away from "GROUP", yet a line with "GRP=" gets no warning.
constexpr std::size_t kShortestMisspeltKey = 4;
// What may stand, unseen, before a key or its "=".
constexpr const char* kBlanks = " \t";

// Knows capitals only, so text has to go through upperAscii first.
bool isLetter(char c) {
  return c >= 'A' && c <= 'Z';
}

std::string quotedText(std::string_view text) {
  std::string quoted(1, '"');
  quoted += text;
  quoted += '"';
  return quoted;
}

// A key without its "=".
std::string_view keyword(std::string_view key) {
  return key.substr(0, key.size() - 1);
}

// The options of a kind of line, as a finding names them: "(/COLOR, /CLS)".
template <std::size_t Count>
std::string optionList(const std::array<std::string_view, Count>& options) {
  std::string list = "(";
  for (std::string_view option : options) {
    // The list already holds "(", so a length above 1 means that an option stands before this one.
    list += list.size() > 1 ? ", " : "";
    list += option;
  }
  return list + ")";
}

template <std::size_t Count>
bool isOneOf(std::string_view word, const std::array<std::string_view, Count>& options) {
  return std::find(options.begin(), options.end(), word) != options.end();
}

// The blank-separated words of `text`.
std::vector<std::string_view> wordsOf(std::string_view text) {
  // The words are views into `text`, whose characters must outlive them. No word is empty, which
  // is why callers may use front() without a test. Tabs do not separate words.
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while ((at = text.find_first_not_of(' ', at)) != std::string_view::npos) {
    // The last word has no blank after it, and min turns the npos of that search into the end of
    // the text.
    std::size_t end = std::min(text.find(' ', at), text.size());
    words.push_back(text.substr(at, end - at));
    at = end;
  }
  return words;
}

// The letters to change, insert, remove or swap with a neighbour to make `a` of `b`.
std::size_t editDistance(std::string_view a, std::string_view b) {
  // d[i][j] is the distance between the first i letters of `a` and the first j of `b`. Row 0 and
  // column 0 stand for an empty side, where every letter has to be inserted or removed.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) {
    d[i][0] = i;
  }
  for (std::size_t j = 0; j <= b.size(); ++j) {
    d[0][j] = j;
  }
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      // Two neighbours in swapped order cost 1 instead of 2. For "GRUOP" and "GROUP", d[4][4]
      // becomes d[2][2] + 1 = 1, and the equal last letter keeps the result at 1.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

// A line that the reading passed over, yet looks meant as an output or group line:
// its text before the first "=" is a keyword with blanks or tabs in it or before it, or a
// keyword misspelt by a letter or two. Lines that do not begin with a letter
// (comments) are left alone.
std::optional<std::string> nearMiss(const std::string& line) {
  // The upper-cased copy is as long as the line, so positions found in it are used on `line` below
  // to quote the user's own spelling.
  const std::string key = upperAscii(line);
  const std::size_t equals = key.find('=');
  const std::size_t first = key.find_first_not_of(kBlanks);
  if (equals == std::string::npos || first >= equals || !isLetter(key[first])) {
    return std::nullopt;
  }
  std::string word;
  for (char c : std::string_view(key).substr(0, equals)) {
    if (c == ' ' || c == '\t') {
      continue;
    }
    // A digit, sign or non-ASCII byte before "=" shows that no keyword was meant: "GROUP2=" gets
    // no warning although it is one letter off.
    if (!isLetter(c)) {
      return std::nullopt;
    }
    word += c;
  }
  // All keywords are tried for an exact match before any is tried for a near one. An exact match
  // on a passed-over line means that only blanks or tabs kept it from being read, as in "GROUP =".
  for (std::string_view key : kLineKeys) {
    if (word == keyword(key)) {
      return "this line is passed over, not read as " + std::string(key) +
             ": a blank or tab stands before the key or before \"=\"";
    }
  }
  if (word.size() < kShortestMisspeltKey) {
    return std::nullopt;
  }
  for (std::string_view key : kLineKeys) {
    if (editDistance(word, keyword(key)) <= kMisspeltLetters) {
      std::string written = line.substr(first, equals - first);
      // Drops the blanks between the key and "=", so "  Grop =x" is quoted as "Grop=". The text
      // begins with a letter, so the search always finds a character.
      written.erase(written.find_last_not_of(kBlanks) + 1);
      return "this line is passed over: " + quotedText(written + "=") + " is not " +
             std::string(key);
    }
  }
  return std::nullopt;
}

// The words after the path of an output line that are not the run's options.
void checkOutputOptions(const ConfigLineRead& line, const OutputSpec& output,
                        std::vector<ConfigFinding>& findings) {
  // A path with several blanks yields several stray words, but one warning explains them all. With
  // "C:\MY OLD FILES\A.TXT" only "OLD" is named, and the display file is C:\MY.
  bool pathEndNamed = false;
  for (std::string_view word : wordsOf(output.optionText)) {
    if (isOneOf(word, kOutputOptions)) {
      continue;
    }
    std::string text;
    if (word.front() != '/') {
      if (pathEndNamed) {
        continue;
      }
      pathEndNamed = true;
      text = quotedText(word) + " is not an option: the path ends at the first blank, so the " +
             "display file is " + output.path;
    } else if (asksForColour(word) || asksForClearScreen(word)) {
      // The word is not spelt as a listed option but still has an effect, so the warning tells
      // which one. A word that passes both tests is reported as the colour option.
      text = quotedText(word) + " is not an option of the run " + optionList(kOutputOptions) +
             " but counts as " +
             std::string(asksForColour(word) ? kColourOption : kClearScreenOption);
    } else {
      text = quotedText(word) + " is not an option of the run " + optionList(kOutputOptions) +
             " and has no effect";
    }
    findings.push_back({line.number, std::move(text)});
  }
}

// The first "/HEADER=" of a group line: the one character after it is the letter.
void checkHeaderOption(const ConfigLineRead& line, std::string_view word, const GroupSpec& group,
                       const std::string& title, std::vector<ConfigFinding>& findings) {
  if (group.headerLetter.empty()) {
    findings.push_back({line.number, quotedText(word) +
                                         " names no header file: a letter A to Z must follow " +
                                         quotedText(kHeaderOption) + " at once"});
  } else if (word.size() != kHeaderOption.size() + 1) {
    // Only one character after "=" is taken out with the option; what follows it stays in the
    // line. "GROUP=Echo /HEADER=AB /INCLUDE=1" gives letter A and the title "Echo B", which is why
    // the title is part of the warning.
    findings.push_back(
        {line.number, quotedText(word) + " is read as " +
                          quotedText(std::string(kHeaderOption) + group.headerLetter) +
                          " and the rest" + title});
  }
}

// The options of a group line: each known one once, nothing else that begins with
// "/", and a letter after "/HEADER=".
void checkGroupOptions(const ConfigLineRead& line, const GroupSpec& group,
                       std::vector<ConfigFinding>& findings) {
  // line.text is the line as it stood in the file. The reading cuts options out of its working
  // copy, so repeats and order can only be seen here.
  const std::string key = upperAscii(line.text);
  const std::string title = "; the group's title is " + quotedText(group.title);
  int sorts = 0;
  int headers = 0;
  int includes = 0;
  for (std::string_view word : wordsOf(std::string_view(key).substr(kGroupKey.size()))) {
    if (word.front() != '/') {
      // Such a word belongs to the title or to an include list written with blanks, as the "3" in
      // "/INCLUDE=1, 3".
      continue;
    }
    int* seen = nullptr;
    if (word == kSortOption) {
      seen = &sorts;
    } else if (word.starts_with(kIncludeOption)) {
      seen = &includes;
    } else if (word.starts_with(kHeaderOption)) {
      seen = &headers;
      // The count is raised further down, so 0 means the first such option. The reading takes its
      // letter from that one, and comparing a later one with group.headerLetter would mislead.
      if (headers == 0) {
        checkHeaderOption(line, word, group, title, findings);
      }
    }
    if (seen == nullptr) {
      findings.push_back({line.number, quotedText(word) + " is not an option of the run " +
                                           optionList(kGroupOptions) + title});
      continue;
    }
    // Testing for exactly 2 gives one warning per option however often it is repeated.
    if (++*seen == 2) {
      findings.push_back(
          {line.number, quotedText(word) + " is given twice: only the first counts" + title});
    }
  }
}

// A counting line after the 25th group line, where the reading stops.
std::optional<std::string> notRead(const ConfigLineRead& line) {
  const std::string where = " line comes after the 25th GROUP= line, where the reading stops: ";
  switch (line.kind) {
    case ConfigLineKind::kOutput:
      return "this OUTFILE=" + where + "its display file is not written";
    case ConfigLineKind::kGroup:
      return "this GROUP=" + where + "the group is dropped";
    // Lines of this kind would have had no effect before the stop either, so they get no warning,
    // not even for a misspelt key.
    case ConfigLineKind::kPassedOver:
      break;
  }
  return std::nullopt;
}

}  // namespace

std::string groupName(const Configuration& config, int group) {
  // Groups are numbered from 1, as the reading fills their slots; at() throws for a number outside
  // the table.
  return "group " + std::to_string(group) + " " +
         quotedText(config.GroupSpecs.at(static_cast<std::size_t>(group)).title);
}

std::string conferenceRanges(const std::vector<int>& ascending) {
  std::string text;
  // Each round takes one run of consecutive numbers and moves `i` past it: 1, 2, 3, 7 gives "1-3,
  // 7". The input must rise without repeats, since 3, 3, 4 would give "3, 3-4". An empty list
  // gives an empty text.
  for (std::size_t i = 0; i < ascending.size();) {
    std::size_t last = i;
    while (last + 1 < ascending.size() && ascending[last + 1] == ascending[last] + 1) {
      ++last;
    }
    if (!text.empty()) {
      text += ", ";
    }
    text += std::to_string(ascending[i]);
    if (last > i) {
      text += '-';
      text += std::to_string(ascending[last]);
    }
    i = last + 1;
  }
  return text;
}

std::vector<ConfigFinding> checkConfigurationLines(const ConfigurationTrace& trace,
                                                   const Configuration& config) {
  std::vector<ConfigFinding> findings;
  if (trace.byteOrderMark) {
    findings.push_back({1,
                        "the file begins with a UTF-8 byte-order mark (the bytes EF BB BF): the "
                        "run passes over it, but other programs that read the file may not; "
                        "save it without one"});
  }
  for (const ConfigLineRead& line : trace.linesRead) {
    const auto slot = static_cast<std::size_t>(line.slot);
    // A malformed line may have left its slot partly filled, for instance a group without
    // /INCLUDE= whose title was not set. A line over the length limit also ends here, as it is
    // marked passed over whatever its key.
    if (line.malformed) {
      continue;
    }
    switch (line.kind) {
      case ConfigLineKind::kPassedOver:
        if (std::optional<std::string> text = nearMiss(line.text)) {
          findings.push_back({line.number, std::move(*text)});
        }
        break;
      case ConfigLineKind::kOutput:
        // The slot is compared with the counts first, so that only entries the reading filled are
        // looked at.
        if (line.slot <= config.OutputCount && line.slot <= kMaxOutputs) {
          checkOutputOptions(line, config.OutputSpecs.at(slot), findings);
        }
        break;
      case ConfigLineKind::kGroup:
        if (line.slot <= config.GroupCount) {
          checkGroupOptions(line, config.GroupSpecs.at(slot), findings);
        }
        break;
    }
  }
  for (const ConfigLineRead& line : trace.linesNotRead) {
    if (std::optional<std::string> text = notRead(line)) {
      findings.push_back({line.number, std::move(*text)});
    }
  }
  return findings;
}

std::vector<ConfigFinding> checkIncludesAgainstBoard(const ConfigurationTrace& trace,
                                                     const Configuration& config,
                                                     std::int16_t maxConference,
                                                     const std::function<bool(int)>& named) {
  std::vector<ConfigFinding> findings;
  for (const ConfigLineRead& line : trace.linesRead) {
    // A faulty include list can have marked some conferences before the fault was met, so its part
    // of the table says nothing reliable.
    if (line.kind != ConfigLineKind::kGroup || line.slot > config.GroupCount || line.malformed) {
      continue;
    }
    std::vector<int> above;
    std::vector<int> unnamed;
    // Starts at 0 because 0 can be marked too: an empty include list reads as the number 0.
    // Counting upwards also gives both lists the rising order that conferenceRanges needs.
    for (int n = 0; n <= kHighestConference; ++n) {
      if (config.Includes(n, line.slot) != kTrue) {
        continue;
      }
      // Each conference lands in one list at most, and `named` is asked only about numbers up to
      // the board's highest. With 1-5 and 7 included, a highest conference of 3 and no name for 2,
      // the warnings show "4-5, 7" and "2".
      if (n > maxConference) {
        above.push_back(n);
      } else if (!named(n)) {
        unnamed.push_back(n);
      }
    }
    const std::string group = groupName(config, line.slot);
    if (!above.empty()) {
      findings.push_back({line.number, group + " includes " + conferenceRanges(above) +
                                           ", above the board's highest conference (" +
                                           std::to_string(maxConference) + "): not listed"});
    }
    if (!unnamed.empty()) {
      findings.push_back({line.number, group + " includes " + conferenceRanges(unnamed) +
                                           ", without a name in CONFDESC.DAT: not listed"});
    }
  }
  return findings;
}

}  // namespace arealist
