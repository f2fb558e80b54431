// The check run, `arealist --check`: the three input files found and read exactly as
// a run finds and reads them (the same search, the same readers, the same failures),
// no file written and no screen drawn. It tells the operator, one finding a line in
// the form compilers use, what a run would report and what it would pass over in
// silence, and then what it would write:
//
//   AREALIST.CFG:7: warning: "/COLOUR" is not an option of the run (/COLOR, /CLS) and ...
//   AREALIST.CFG:9: error: cannot write C:\WC30\DISP\CONFLIST.TXT (/srv/...): no such folder; ...
//   display file 1: C:\WC30\DISP\CONFLIST.BBS (/srv/bbs/WC30/DISP/CONFLIST.BBS), colour, ...
//   group 1 "Local Conferences": no header file, in number order, 10 conferences
//
// Every failure that a run would report is an error: a file not found, an ECode,
// every format error of AREALIST.CFG (with the BAD LINE text of the run's report and
// the whole line; the first, at which a run stops, marked so), a file that cannot be
// read (the inputs and the header files the run copies are read through), a display
// file that cannot be written (its folder missing, not a folder, or refusing a new
// file: a new file is begun beside it, as the run begins one, and given up at once, so
// the display file itself is never touched). The
// warnings are those of the configuration's check (input/config_check.h), a header
// letter whose AREALIST.X is not there, a group that will list no conference and two
// output lines that name the same file. Beside format errors every check that needs
// nothing of a bad line is still made, and no plan is given: a run would write
// nothing. --quiet leaves the plan out.
//
// The exit status: 0 when a run would succeed with nothing to say, 3 when it would
// succeed with warnings, 1 when it would fail.
#pragma once

#include <ostream>

namespace arealist {

class HostFileSystem;
class MemoryPool;

inline constexpr int kCheckClean = 0;
inline constexpr int kCheckFailed = 1;
inline constexpr int kCheckWarned = 3;

struct CheckOptions {
  // The plan lists each group's conferences, number and name, in the order of the
  // display files.
  bool verbose = false;
  // The findings alone, without the plan: nothing at all on a sound board.
  bool quiet = false;
};

// Checks the board that `files` holds (the ConferenceStore's memory from `memory`),
// writes the findings and the plan to `out` and returns the exit status.
int runCheck(HostFileSystem& files, MemoryPool& memory, std::ostream& out,
             const CheckOptions& options = {});

}  // namespace arealist
