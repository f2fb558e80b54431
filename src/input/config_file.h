// The reading of AREALIST.CFG, the operator's configuration: output lines
// ("OUTFILE=" path and options) fill the OutputSpec table, group lines ("GROUP="
// title, "/SORT", "/HEADER=" letter, "/INCLUDE=" list) fill the GroupSpec table and
// the group's column of the IncludeTable. Every other line is passed over.
//
// The reading is a pure function of the file's lines and the tables, so that it can
// be checked without a disk; readConfigurationFile (input_files.h) feeds it the lines
// of the real file and turns a format error into a FatalInputFailure.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/config_tables.h"

namespace arealist {

inline constexpr std::string_view kConfigFormatErrorText =
    "AREALIST.CFG contains a format error - check documentation";

// What an editor that saves UTF-8 may put before the first line; the reading passes
// over it there, and only there.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// The longest line the reading takes: far more than the longest any configuration
// needs (a group line that lists every conference from 0 to 1000 one by one, each
// after a blank, is under 5,000 bytes). A longer line, whatever it holds, is a format
// error, read no further than the bound, and shown by its first 8,192 bytes.
inline constexpr std::size_t kLongestConfigurationLine = 8192;

// A line that breaks the form: `badLine` is the line in the state it was held when the
// error was found (unchanged, without its /SORT and /HEADER= parts, or also cut
// before /INCLUDE=, depending on the cause); the last line read when the file has no
// group line at all. `lineNumber` (from 1; 0 for an empty file) and `wholeLine` are
// that line as the file holds it, and `cause` says what breaks the form.
struct ConfigFormatError {
  std::string badLine;
  int lineNumber = 0;
  std::string wholeLine;
  std::string cause;
};

// What the reading takes a line for, by its key copy: an output line ("OUTFILE=" at
// character 1), a group line ("GROUP=" at character 1), or a line passed over.
enum class ConfigLineKind { kPassedOver, kOutput, kGroup };
ConfigLineKind configLineKind(std::string_view line);

// One line as the reading took it: its number from 1, its text, its kind and, for an
// output or group line, the slot it filled; whether it is a format error, when the
// slot holds nothing the line meant.
struct ConfigLineRead {
  int number = 0;
  std::string text;
  ConfigLineKind kind = ConfigLineKind::kPassedOver;
  int slot = 0;
  bool malformed = false;
};

// Gives the next line of the file without its line end, or nothing at the end.
using ConfigLineSource = std::function<std::optional<std::string>()>;

// Reads the lines that `nextLine` gives into `config`, whose tables are empty and
// whose OutputCount is 0. A line longer than kLongestConfigurationLine (the source
// gives it by its first bytes and more) is a format error of any kind of line.
// Reading stops after the 25th group line (the rest is not asked for) or at the first
// format error. Returns the format error, or nothing when the configuration is good.
// On an error OutputCount and GroupCount include the offending line. With
// `linesRead`, every line read is noted there as the reading took it, the offending
// line too.
//
// With `everyError` the reading goes on past each format error, as far as a run
// would read once the lines before were mended, and notes every one there in the
// order of the lines; the first, at which a run stops, is returned. The slot of a
// malformed line is counted as the run counts it (an output line past the tenth
// fills none), and holds nothing of the line.
std::optional<ConfigFormatError> parseConfigurationLines(
    const ConfigLineSource& nextLine, Configuration& config,
    std::vector<ConfigLineRead>* linesRead = nullptr,
    std::vector<ConfigFormatError>* everyError = nullptr);
std::optional<ConfigFormatError> parseConfigurationLines(const std::vector<std::string>& lines,
                                                         Configuration& config);

// Marks the conferences that the include list `text` names in column `group` of
// `includes`. Returns what makes the list malformed, in words (two "-" in one item, an
// item that begins with "-", a number of more than 3 characters before "," or before
// "-"), or null when it is not. Numbers above 1000 mark nothing.
const char* includeListFault(std::string_view text, int group, IncludeTable& includes);

}  // namespace arealist
