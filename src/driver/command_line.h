// The command line of arealist. A run takes no arguments. The options a Unix user
// tries first are answered without opening a file or drawing the screen: --help (also
// -h and the DOS /?) shows the usage, --version the version. --check checks the board
// instead of writing its lists (check_run.h), --verbose with it lists every group's
// conferences. Two options fit the run and the check to a nightly job: -q (--quiet)
// keeps a run that succeeds without a terminal silent and the check to its findings,
// -C DIR (--directory=DIR) starts them in the board's directory, as make and git have
// it. Every other argument is refused, so that a mistyped option never starts a run
// that rewrites the board's lists.
//
// main reads the command line before anything else: readCommandLine decides from the
// arguments alone, answerCommandLine writes the answer and gives the exit status.
// A new option is a new row of the table in command_line.cpp and, when it changes the
// run, a field of CommandLine.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace arealist {

enum class CommandAction {
  kRun,          // no action named: the program's run
  kShowHelp,     // the usage on standard output, exit status 0
  kShowVersion,  // "arealist 1.30" on standard output, exit status 0
  kCheck,        // the check of the board: findings and plan on standard output
  kRefuse,       // one line on standard error, exit status 2
};

struct CommandLine {
  CommandAction action = CommandAction::kRun;
  // --verbose: the check lists each group's conferences.
  bool verbose = false;
  // --quiet: a run that succeeds writes nothing when its output is no terminal; the
  // check writes its findings alone.
  bool quiet = false;
  // -C: the directories to enter, in their order (each from the one before), before
  // the run or the check begins.
  std::vector<std::string> directories;
  // For kRefuse: the line for standard error, without its line end, naming the
  // argument refused.
  std::string refusal;
};

inline constexpr int kCommandAnswered = 0;
inline constexpr int kCommandRefused = 2;

// The host whose terms the usage speaks in: its paths, its examples, its manual.
enum class UsageHost { kPosix, kWindows };

// The command line of `arguments` (the program's name left out). The first argument
// that is not an option refuses the whole line; otherwise the first option that is an
// action (--help, --version, --check) answers. --verbose goes with --check only, and
// not with --quiet; -C and --directory take the directory as the next argument or
// after "=" (-CDIR too).
CommandLine readCommandLine(const std::vector<std::string>& arguments);

// Writes the usage or the version to `out`, or the refusal to `err`, and returns the
// exit status. A run and a check have no answer: nothing is written for them.
int answerCommandLine(const CommandLine& command, std::ostream& out, std::ostream& err,
                      UsageHost host = UsageHost::kPosix);

// The line for standard error when the directory `directory` of -C cannot be entered,
// for the system's reason `reason`; without its line end.
std::string directoryRefusal(const std::string& directory, const std::string& reason);

// What --help shows.
const std::string& usageText(UsageHost host = UsageHost::kPosix);

}  // namespace arealist
