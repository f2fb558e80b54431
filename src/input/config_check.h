// The check of AREALIST.CFG: what the reading passes over in silence, found from what
// the reading itself made of each line (config_file.h) and from the tables it filled,
// so that the check can never read a line otherwise than a run does.
//
// Each finding is a warning about one line: a UTF-8 byte-order mark before the first
// line, a line that looks meant as OUTFILE= or GROUP= but is passed over (a blank
// before the key or before "=", the key misspelt by a letter or two), an option that is not one of
// the run's, a /HEADER= without a letter, an option given twice, a counting line after the 25th
// group line, and, against the board, included conferences above its highest one or without a name.
// The check of the files the lines name (header files, display folders) and of what
// each group will list is the check run's (driver/check_run.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/config_tables.h"
#include "input/input_files.h"

namespace arealist {

// One warning: the number of the line of AREALIST.CFG it is about (from 1), and what
// the run will make of the line, in words.
struct ConfigFinding {
  int lineNumber = 0;
  std::string text;
};

// The warnings about the lines of `trace` that the reading took into `config` or
// passed over, and about the lines it did not read.
std::vector<ConfigFinding> checkConfigurationLines(const ConfigurationTrace& trace,
                                                   const Configuration& config);

// The warnings about each group's include list on a board whose highest conference
// is `maxConference`, where `named(n)` tells whether CONFDESC.DAT gives conference n
// a name: conferences above the highest one, and conferences without a name.
std::vector<ConfigFinding> checkIncludesAgainstBoard(const ConfigurationTrace& trace,
                                                     const Configuration& config,
                                                     std::int16_t maxConference,
                                                     const std::function<bool(int)>& named);

// How a group is named in a finding: group 3 "Echo Areas".
std::string groupName(const Configuration& config, int group);
// Conference numbers as the shortest list of ranges: "1-5, 7, 9-12".
std::string conferenceRanges(const std::vector<int>& ascending);

}  // namespace arealist
