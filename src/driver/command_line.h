// The command line of arealist. A run takes no arguments. The options a Unix user
// tries first are answered without opening a file or drawing the screen: --help (also
// -h and the DOS /?) shows the usage, --version the version. Every other argument is
// refused, so that a mistyped option never starts a run that rewrites the board's
// lists.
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
  kRun,          // no argument: the program's run
  kShowHelp,     // the usage on standard output, exit status 0
  kShowVersion,  // "arealist 1.30" on standard output, exit status 0
  kRefuse,       // one line on standard error, exit status 2
};

struct CommandLine {
  CommandAction action = CommandAction::kRun;
  // For kRefuse: the line for standard error, without its line end, naming the
  // argument refused.
  std::string refusal;
};

inline constexpr int kCommandAnswered = 0;
inline constexpr int kCommandRefused = 2;

// The command line of `arguments` (the program's name left out). The first argument
// that is not an option refuses the whole line; otherwise the first option answers.
CommandLine readCommandLine(const std::vector<std::string>& arguments);

// Writes the usage or the version to `out`, or the refusal to `err`, and returns the
// exit status. A run has no answer: nothing is written for kRun.
int answerCommandLine(const CommandLine& command, std::ostream& out, std::ostream& err);

// What --help shows.
const char* usageText();

}  // namespace arealist
