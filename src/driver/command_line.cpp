/*
 * Turns the program's arguments into one CommandLine value, answers those that need no run, and
 * composes the usage text and the refusal lines. readCommandLine walks the arguments once and
 * either fills in action, flags and directories or returns a fresh refusal. answerCommandLine then
 * prints help, version or refusal and gives an exit code; for a run or a check it prints nothing,
 * so the caller must look at the action to know that work remains. Apart from the usage texts,
 * built once and kept, no state is shared between calls.
 */
#include "driver/command_line.h"

#include <optional>
#include <string_view>
#include <utility>

#include "base/cp437.h"

#ifndef AREALIST_VERSION
// Stands in when the build defines no version. A definition from the build must be a quoted string
// or something else that the output stream can write.
#define AREALIST_VERSION "unknown"
#endif

namespace arealist {
namespace {

// The usage: the lines of the synopsis, the words of the host, the options, the
// check, the examples of the host, the exit status and the manual.
constexpr const char* kSynopsisPosix =
    "Usage: arealist [-q] [-C DIR]            write the board's conference lists\n"
    "       arealist --check [-q | --verbose] [-C DIR]\n"
    "                                        check the board; no file is changed\n";
// Ends without a blank line, because kSynopsisAnswers continues the same list of forms and closes
// it.
constexpr const char* kSynopsisWindows =
    "Usage: arealist [-q] [-C FOLDER]         write the board's conference lists\n"
    "       arealist --check [-q | --verbose] [-C FOLDER]\n"
    "                                        check the board; no file is changed\n";
constexpr const char* kSynopsisAnswers =
    "       arealist --help                  show this help (also -h and /?)\n"
    "       arealist --version               show the version\n"
    "\n";

// The option list at the end is left open: kCheck follows directly and adds --verbose to it, so a
// blank line here would split the list.
constexpr const char* kRunPosix =
    "Started in the board's directory, arealist reads AREALIST.CFG, MAKEWILD.DAT\n"
    "and CONFDESC.DAT and writes the display files that AREALIST.CFG names,\n"
    "showing its progress on one framed screen. It looks for the three files in\n"
    "the working directory, then in each directory of AREALIST_PATH, a DOS list\n"
    "such as C:\\WC30;C:\\UTIL (PATH is searched only when it is such a list). All\n"
    "names are DOS names: AREALIST_DRIVE_X names the directory of drive X\n"
    "(AREALIST_DRIVE_C=/srv/bbs); an unbound drive is /. The current drive is C,\n"
    "and its current directory is the working directory. A run that fails names\n"
    "the cause on standard error.\n"
    "\n"
    "  -C DIR, --directory=DIR  start in DIR, the board's directory\n"
    "  -q, --quiet              a run that succeeds writes nothing when standard\n"
    "                           output is no terminal (cron mails failures only);\n"
    "                           the check writes its findings only\n";
constexpr const char* kRunWindows =
    "Started in the board's folder, arealist reads AREALIST.CFG, MAKEWILD.DAT and\n"
    "CONFDESC.DAT and writes the display files that AREALIST.CFG names, showing\n"
    "its progress on one framed screen. It looks for the three files in the\n"
    "working folder, then in each folder of AREALIST_PATH (a list such as\n"
    "C:\\WC30;C:\\UTIL), or of PATH when AREALIST_PATH is not set. The names in\n"
    "AREALIST.CFG are the paths of this machine: C:\\WC30\\DISP\\CONFLIST.BBS is\n"
    "that file on drive C. For a board in a DOS box, AREALIST_DRIVE_X names the\n"
    "folder of its drive X (AREALIST_DRIVE_C=D:\\BBS); an unbound drive is that\n"
    "drive itself. A run that fails names the cause on standard error.\n"
    "\n"
    "  -C FOLDER, --directory=FOLDER  start in FOLDER, the board's folder\n"
    "  -q, --quiet              a run that succeeds writes nothing when its output\n"
    "                           goes to a file (a scheduled task logs failures\n"
    "                           only); the check writes its findings only\n";
// Shared by both hosts, so it must not mention paths or terms that fit only one of them.
constexpr const char* kCheck =
    "  --verbose                with --check, each group's conferences too\n"
    "\n"
    "--check reads the three files as a run does, changes no file and draws no\n"
    "screen. It prints each failure a run would report and each line a run would\n"
    "pass over in silence (FILE:LINE: error: or warning: ...), then the display\n"
    "files and groups a run would write.\n"
    "\n";

constexpr const char* kExamplesPosix =
    "Examples:\n"
    "  AREALIST_DRIVE_C=/srv/bbs arealist -C /srv/bbs/WC30\n"
    "  AREALIST_DRIVE_C=/srv/bbs arealist -C /srv/bbs/WC30 --check\n"
    "\n";
constexpr const char* kExamplesWindows =
    "Examples:\n"
    "  cd /d C:\\WC30 && arealist\n"
    "  arealist -C C:\\WC30 --check\n"
    "  set AREALIST_DRIVE_C=D:\\BBS\n"
    "  arealist -q -C D:\\BBS\\WC30 >> D:\\BBS\\WC30\\arealist.log 2>&1\n"
    "\n";

// The numbers are plain text, not derived from the exit code constants, so a change to those codes
// must be repeated here.
constexpr const char* kExitStatus =
    "Exit status: 0 every display file written, 1 the run ended in a failure report,\n"
    "2 an argument refused (then no file is read or written). With --check: 0 a run\n"
    "would succeed, 3 it would succeed with warnings, 1 it would fail.\n";
constexpr const char* kManualPosix = "The manual: man arealist.\n";
constexpr const char* kManualWindows = "The manual: arealist.txt, beside the program.\n";

// Joins the parts in reading order. The parts carry their own line ends and blank lines, so
// nothing is inserted between them and a reordering would break the layout. A host other than
// kWindows gets the POSIX wording.
std::string usageOf(UsageHost host) {
  const bool windows = host == UsageHost::kWindows;
  std::string text = windows ? kSynopsisWindows : kSynopsisPosix;
  text += kSynopsisAnswers;
  text += windows ? kRunWindows : kRunPosix;
  text += kCheck;
  text += windows ? kExamplesWindows : kExamplesPosix;
  text += kExitStatus;
  text += windows ? kManualWindows : kManualPosix;
  return text;
}

// An argument that selects an action by itself. Flags and options that take a value are matched
// separately in readCommandLine.
struct Option {
  std::string_view text;
  CommandAction action;
};

constexpr Option kOptions[] = {
    {"--help", CommandAction::kShowHelp}, {"-h", CommandAction::kShowHelp},
    {"/?", CommandAction::kShowHelp},     {"--version", CommandAction::kShowVersion},
    {"--check", CommandAction::kCheck},
};
constexpr std::string_view kVerbose = "--verbose";
constexpr std::string_view kQuiet[] = {"-q", "--quiet"};
constexpr std::string_view kDirectoryShort = "-C";
constexpr std::string_view kDirectoryLong = "--directory";

// Matches the whole text and its case, so "--Check" is not found. The pointer leads into the
// constant table and stays valid; null means that the argument is unknown.
const Option* findOption(std::string_view argument) {
  for (const Option& option : kOptions) {
    if (option.text == argument) {
      return &option;
    }
  }
  return nullptr;
}

// Compares with both entries by index, so a further spelling in kQuiet needs a further comparison
// here.
bool isQuiet(std::string_view argument) {
  return argument == kQuiet[0] || argument == kQuiet[1];
}

// The argument in quotes, its control bytes as \xNN: the refusal stays one line and
// sends nothing to the terminal but text.
std::string quoted(std::string_view argument) {
  std::string text(1, '\'');
  text += escapeControlBytes(argument);
  text += '\'';
  return text;
}

// Returns the line without a line end; answerCommandLine adds it when printing.
std::string refusalLine(std::string_view what) {
  std::string line = "arealist: ";
  line += what;
  line += " (try 'arealist --help')";
  return line;
}

// An empty argument is described in words, since a pair of quotes with nothing between them would
// be easy to overlook.
std::string refusalOf(std::string_view argument) {
  if (argument.empty()) {
    return refusalLine("an empty argument");
  }
  return refusalLine("unknown argument " + quoted(argument));
}

// Starts from a new CommandLine, so flags and directories read before the bad argument are
// dropped.
CommandLine refused(std::string line) {
  CommandLine command;
  command.action = CommandAction::kRefuse;
  command.refusal = std::move(line);
  return command;
}

// The directory that the -C or --directory at `arguments[at]` names, from the same
// argument ("-CDIR", "--directory=DIR") or the next one (`at` then moves on to it).
// Nothing when the argument is no such option; an empty text when the directory is
// missing.
std::optional<std::string> directoryOption(const std::vector<std::string>& arguments,
                                           std::size_t& at) {
  const std::string_view argument = arguments[at];
  std::string_view named;
  if (argument == kDirectoryShort || argument == kDirectoryLong) {
    // With no argument left, the empty text tells the caller that the option was recognised but
    // has no value, unlike nullopt, which lets other matches be tried.
    if (at + 1 == arguments.size()) {
      return std::string();
    }
    // The next argument is taken whatever it looks like: "-C --check" names a directory called
    // "--check" and selects no check. Moving `at` keeps the loop in readCommandLine from reading
    // it again.
    named = arguments[++at];
  } else if (argument.starts_with(kDirectoryShort) && argument.size() > kDirectoryShort.size()) {
    // Everything after the two characters is the name, so "-C=DIR" gives "=DIR".
    named = argument.substr(kDirectoryShort.size());
  } else if (argument.starts_with(kDirectoryLong) && argument.size() > kDirectoryLong.size() &&
             argument[kDirectoryLong.size()] == '=') {
    // "--directory" has 11 characters, so the '=' is at index 11 and the name starts at 12.
    // "--directory=" gives an empty name, while "--directoryX" fails the '=' test and ends up as
    // an unknown argument.
    named = argument.substr(kDirectoryLong.size() + 1);
  } else {
    return std::nullopt;
  }
  return std::string(named);
}

}  // namespace

// The first bad argument ends the reading with a refusal, even after --help. Rules about
// combinations wait until the loop is done, so the order of the flags does not matter.
CommandLine readCommandLine(const std::vector<std::string>& arguments) {
  CommandLine command;
  for (std::size_t at = 0; at < arguments.size(); ++at) {
    // This reference stays on the option itself when directoryOption moves `at`, so the refusal
    // below quotes "-C" and not the value after it.
    const std::string& argument = arguments[at];
    if (argument == kVerbose) {
      command.verbose = true;
      continue;
    }
    if (isQuiet(argument)) {
      command.quiet = true;
      continue;
    }
    if (std::optional<std::string> directory = directoryOption(arguments, at)) {
      if (directory->empty()) {
        return refused(refusalLine(quoted(argument) + " names no directory"));
      }
      // Repeated options add up in the order given: "-C a -C b" leaves both entries.
      command.directories.push_back(std::move(*directory));
      continue;
    }
    const Option* option = findOption(argument);
    if (option == nullptr) {
      return refused(refusalOf(argument));
    }
    // The first action wins, because only kRun is replaced: "--help --version" shows the help.
    // This needs a new CommandLine to start as kRun.
    if (command.action == CommandAction::kRun) {
      command.action = option->action;
    }
  }
  // Tested before the clash with --quiet, so "--verbose --quiet" without --check gets this
  // message.
  if (command.verbose && command.action == CommandAction::kRun) {
    return refused(refusalLine("--verbose goes with --check"));
  }
  // Limited to kCheck, so help and version are still answered when both flags are present.
  if (command.verbose && command.quiet && command.action == CommandAction::kCheck) {
    return refused(refusalLine("--verbose and --quiet do not go together"));
  }
  return command;
}

int answerCommandLine(const CommandLine& command, std::ostream& out, std::ostream& err,
                      UsageHost host) {
  // There is no default case, so a compiler that checks switches over enumerations can point out
  // an action added later.
  switch (command.action) {
    case CommandAction::kShowHelp:
      out << usageText(host) << std::flush;
      return kCommandAnswered;
    case CommandAction::kShowVersion:
      out << "arealist " << AREALIST_VERSION << '\n' << std::flush;
      return kCommandAnswered;
    case CommandAction::kRefuse:
      // The refusal goes to `err`, which keeps `out` free of it when output is redirected.
      err << command.refusal << '\n' << std::flush;
      return kCommandRefused;
    case CommandAction::kRun:
    case CommandAction::kCheck:
      break;
  }
  return kCommandAnswered;
}

// Builds its own line without the hint at --help, since the option was well formed and only the
// directory failed. The reason is inserted as it comes; only the directory is escaped.
std::string directoryRefusal(const std::string& directory, const std::string& reason) {
  return "arealist: cannot enter " + quoted(directory) + " (-C): " + reason;
}

const std::string& usageText(UsageHost host) {
  // Both texts are built on the first call, whichever host is asked for, and live until the
  // program ends, so the returned reference can be kept. The language makes this first
  // initialisation safe between threads.
  static const std::string posix = usageOf(UsageHost::kPosix);
  static const std::string windows = usageOf(UsageHost::kWindows);
  return host == UsageHost::kWindows ? windows : posix;
}

}  // namespace arealist
