/*
 * Takes the command from its arguments to its exit status. runView reads the options in one pass,
 * settles one output form for all files, then loads, reads, renders and writes them in the order
 * given. Files come in through environment.load and text leaves through the two streams passed in.
 * A file that does not load is reported and skipped, and the others are still shown.
 */
#include "view/view_command.h"

#include "view/display_screen.h"
#include "view/html_render.h"
#include "view/terminal_render.h"

#ifndef AREALIST_VERSION
// Stands in when the build defines no version; --version then prints "arealist-view unknown".
#define AREALIST_VERSION "unknown"
#endif

namespace arealist {
namespace {

constexpr const char* kProgram = "arealist-view";

constexpr const char* kHelp =
    "Usage: arealist-view [--plain | --html] FILE...\n"
    "Shows AREALIST display files as a caller's ANSI terminal shows them.\n"
    "\n"
    "  --plain    the text without colours; also when NO_COLOR is set or standard\n"
    "             output is not a terminal\n"
    "  --html     one standalone HTML page per file on standard output\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "A FILE whose path holds \".RIP\" is shown without the marks of its RIP entries.\n"
    "Exit status: 0 shown, 1 a file could not be read or was refused, 2 a usage error.\n";

enum class Form { Terminal, Plain, Html };

int usageError(std::ostream& err, const std::string& what) {
  err << kProgram << ": " << what << " (try '" << kProgram << " --help')\n";
  return kViewUsageError;
}

}  // namespace

std::string fileNameOf(const std::string& path) {
  std::string name = path;
  // Trailing separators go first, so "lists/main/" gives "main". One character is always left, so
  // "/" stays "/" and the name of a non-empty path is never empty.
  while (name.size() > 1 && (name.back() == '/' || name.back() == '\\')) {
    name.pop_back();
  }
  const std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos && slash + 1 < name.size()) {
    name = name.substr(slash + 1);
  }
  return name;
}

int runView(const std::vector<std::string>& arguments, const ViewEnvironment& environment,
            std::ostream& out, std::ostream& err) {
  bool plain = false;
  bool html = false;
  bool optionsEnded = false;
  std::vector<std::string> files;
  for (const std::string& argument : arguments) {
    // A lone "-" and an empty argument are too short to be options and count as file paths. After
    // "--" everything does, even a name such as "--html".
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      files.push_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "--plain") {
      plain = true;
    } else if (argument == "--html") {
      html = true;
    } else if (argument == "--help") {
      // Help and version act as soon as they are reached: an unknown option before them still
      // wins, but a clash of --plain and --html does not, as that is checked after the loop.
      out << kHelp;
      return kViewShown;
    } else if (argument == "--version") {
      out << kProgram << ' ' << AREALIST_VERSION << '\n';
      return kViewShown;
    } else {
      return usageError(err, "unknown option '" + argument + "'");
    }
  }
  if (plain && html) {
    return usageError(err, "--plain and --html cannot be used together");
  }
  if (files.empty()) {
    return usageError(err, "no display file given");
  }

  Form form = Form::Terminal;
  // HTML is decided first, so neither a redirected output nor NO_COLOR affects it. A NO_COLOR that
  // is set but empty leaves the colours on.
  if (html) {
    form = Form::Html;
  } else if (plain || !environment.outputIsTerminal || !environment.noColour.empty()) {
    form = Form::Plain;
  }

  int status = kViewShown;
  for (const std::string& path : files) {
    const LoadedDisplayFile file = environment.load(path);
    if (!file.loaded) {
      // Pushes out the text of earlier files first, so that the message comes after it when both
      // streams go to the same place.
      out.flush();
      err << kProgram << ": " << path << ": " << file.reason << '\n';
      // Files shown later do not reset this, so one failure is enough to decide the exit status.
      status = kViewFileUnreadable;
      continue;
    }
    const DisplayScreen screen = readDisplayScreen(file.bytes, isRipPath(path));
    const std::string text = form == Form::Html ? renderHtml(screen, fileNameOf(path))
                                                : renderTerminal(screen, form == Form::Terminal);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  out.flush();
  // A stream keeps its error state, so this one check after the flush also catches a write that
  // failed for an earlier file.
  if (!out) {
    err << kProgram << ": standard output could not be written\n";
    return kViewFileUnreadable;
  }
  return status;
}

}  // namespace arealist
