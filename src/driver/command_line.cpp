#include "driver/command_line.h"

#include <string_view>

#include "base/cp437.h"

#ifndef AREALIST_VERSION
#define AREALIST_VERSION "unknown"
#endif

namespace arealist {
namespace {

constexpr const char* kUsage =
    "Usage: arealist                     write the board's conference lists\n"
    "       arealist --check [--verbose] check the board; no file is changed\n"
    "       arealist --help              show this help (also -h and /?)\n"
    "       arealist --version           show the version\n"
    "\n"
    "Started without arguments in the board's directory, arealist reads\n"
    "AREALIST.CFG, MAKEWILD.DAT and CONFDESC.DAT and writes the display files that\n"
    "AREALIST.CFG names, showing its progress on one framed screen. It looks for the\n"
    "three files in the working directory, then in each directory of PATH, a DOS\n"
    "list such as C:\\WC30;C:\\UTIL. All names are DOS names: AREALIST_DRIVE_X\n"
    "names the directory of drive X (AREALIST_DRIVE_C=/srv/bbs); an unbound drive\n"
    "is /. The current drive is C, and its current directory is the working\n"
    "directory. A run that fails names the cause on standard error.\n"
    "\n"
    "--check reads the three files as a run does, changes no file and draws no\n"
    "screen. It prints each failure a run would report and each line a run would\n"
    "pass over in silence (FILE:LINE: error: or warning: ...), then the display\n"
    "files and groups a run would write; --verbose adds each group's conferences.\n"
    "\n"
    "Exit status: 0 every display file written, 1 the run ended in a failure report,\n"
    "2 an argument refused (then no file is read or written). With --check: 0 a run\n"
    "would succeed, 3 it would succeed with warnings, 1 it would fail.\n"
    "The manual: man arealist.\n";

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

const Option* findOption(std::string_view argument) {
  for (const Option& option : kOptions) {
    if (option.text == argument) {
      return &option;
    }
  }
  return nullptr;
}

// The argument in quotes, its control bytes as \xNN: the refusal stays one line and
// sends nothing to the terminal but text.
std::string quoted(std::string_view argument) {
  std::string text(1, '\'');
  text += escapeControlBytes(argument);
  text += '\'';
  return text;
}

std::string refusalOf(std::string_view argument) {
  std::string line = "arealist: ";
  if (argument.empty()) {
    line += "an empty argument";
  } else {
    line += "unknown argument ";
    line += quoted(argument);
  }
  line += " (try 'arealist --help')";
  return line;
}

}  // namespace

CommandLine readCommandLine(const std::vector<std::string>& arguments) {
  CommandLine command;
  for (const std::string& argument : arguments) {
    if (argument == kVerbose) {
      command.verbose = true;
      continue;
    }
    const Option* option = findOption(argument);
    if (option == nullptr) {
      return {CommandAction::kRefuse, false, refusalOf(argument)};
    }
    if (command.action == CommandAction::kRun) {
      command.action = option->action;
    }
  }
  if (command.verbose && command.action == CommandAction::kRun) {
    return {CommandAction::kRefuse, false,
            "arealist: --verbose goes with --check (try 'arealist --help')"};
  }
  return command;
}

int answerCommandLine(const CommandLine& command, std::ostream& out, std::ostream& err) {
  switch (command.action) {
    case CommandAction::kShowHelp:
      out << kUsage << std::flush;
      return kCommandAnswered;
    case CommandAction::kShowVersion:
      out << "arealist " << AREALIST_VERSION << '\n' << std::flush;
      return kCommandAnswered;
    case CommandAction::kRefuse:
      err << command.refusal << '\n' << std::flush;
      return kCommandRefused;
    case CommandAction::kRun:
    case CommandAction::kCheck:
      break;
  }
  return kCommandAnswered;
}

const char* usageText() {
  return kUsage;
}

}  // namespace arealist
