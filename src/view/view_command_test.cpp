/*
 * Checks the viewer's command line entirely in memory, with no process started and no disk read.
 * Each test passes arguments to `run`, which builds an environment with a terminal flag, a
 * NO_COLOR value and a loader backed by a fixed table, calls `runView` on two string streams and
 * returns the status with both texts. The tests then compare these with literal messages or with
 * the lines the display sample says should be shown. `fileNameOf` is tested directly, since it
 * needs no environment.
 */
#include "view/view_command.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testing/display_sample.h"

namespace arealist {
namespace {

// The status starts at -1, which is none of the command's exit statuses (0 to 2), so a result that
// was never filled in cannot pass for a real one.
struct CommandRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the command on a board of in-memory files; a name not in `files` cannot be read.
CommandRun run(const std::vector<std::string>& arguments, bool terminal = true,
               const std::string& noColour = "") {
  // Static storage lets the loader lambda below use the table without capturing it. The keys are
  // matched whole, so a test must spell a path exactly as it stands here, folder and backslashes
  // included.
  static const std::map<std::string, std::string> files = {
      {"LIST.BBS", testing::sample::displayBytes({})},
      {"C:\\BBS\\LIST.RIP", testing::sample::displayBytes({true, true, false})},
      {"-odd.bbs", "odd\r\n"},
  };
  ViewEnvironment environment;
  environment.outputIsTerminal = terminal;
  environment.noColour = noColour;
  environment.load = [](const std::string& path) {
    LoadedDisplayFile file;
    if (const auto found = files.find(path); found != files.end()) {
      file.loaded = true;
      file.bytes = found->second;
    } else {
      // This text comes back on standard error after the file's name, so the test of an unreadable
      // file depends on its exact wording.
      file.reason = "No such file or directory";
    }
    return file;
  };
  std::ostringstream out;
  std::ostringstream err;
  CommandRun result;
  result.status = runView(arguments, environment, out, err);
  result.out = out.str();
  result.err = err.str();
  return result;
}

TEST(ViewCommand, UsageErrors) {
  const struct {
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {{}, "arealist-view: no display file given (try 'arealist-view --help')\n"},
      {{"--plain"}, "arealist-view: no display file given (try 'arealist-view --help')\n"},
      {{"--colour", "LIST.BBS"},
       "arealist-view: unknown option '--colour' (try 'arealist-view --help')\n"},
      {{"-p", "LIST.BBS"}, "arealist-view: unknown option '-p' (try 'arealist-view --help')\n"},
      {{"--plain", "--html", "LIST.BBS"},
       "arealist-view: --plain and --html cannot be used together (try 'arealist-view --help')\n"},
  };
  for (const auto& c : cases) {
    const CommandRun result = run(c.arguments);
    EXPECT_EQ(result.status, kViewUsageError) << c.message;
    EXPECT_EQ(result.err, c.message);
    EXPECT_EQ(result.out, "");
  }
}

TEST(ViewCommand, HelpAndVersion) {
  const CommandRun help = run({"--help"});
  EXPECT_EQ(help.status, kViewShown);
  // Searching backwards from position 0 can match only at the very start, so a result of 0 means
  // the output begins with this text; what follows it is left open.
  EXPECT_EQ(help.out.rfind("Usage: arealist-view [--plain | --html] FILE...\n", 0), 0u);
  EXPECT_EQ(help.err, "");
  // GONE.BBS is not in the table, so status 0 shows that --version wins over a file that could not
  // be read.
  const CommandRun version = run({"--version", "GONE.BBS"});
  EXPECT_EQ(version.status, kViewShown);
  EXPECT_EQ(version.out.rfind("arealist-view ", 0), 0u);
  EXPECT_EQ(version.out.back(), '\n');
}

TEST(ViewCommand, ColourOnlyOnATerminalWithoutNoColour) {
  const std::string plain = testing::sample::joinLines(testing::sample::shownLines(false));
  const struct {
    std::vector<std::string> arguments;
    bool terminal;
    const char* noColour;
    bool coloured;
  } cases[] = {
      {{"LIST.BBS"}, true, "", true},
      {{"LIST.BBS"}, false, "", false},
      {{"LIST.BBS"}, true, "1", false},
      {{"--plain", "LIST.BBS"}, true, "", false},
      {{"LIST.BBS", "--plain"}, true, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "terminal " << c.terminal << " NO_COLOR '" << c.noColour
                                      << "' " << c.arguments.front());
    const CommandRun result = run(c.arguments, c.terminal, c.noColour);
    EXPECT_EQ(result.status, kViewShown);
    // A single escape byte anywhere counts as colour. Uncoloured output is also compared whole, so
    // it must keep every line and not merely lose its codes.
    EXPECT_EQ(result.out.find('\x1b') != std::string::npos, c.coloured);
    if (!c.coloured) {
      EXPECT_EQ(result.out, plain);
    }
  }
}

TEST(ViewCommand, RipPathsShowTheEntryText) {
  const CommandRun result = run({"--plain", "C:\\BBS\\LIST.RIP"});
  EXPECT_EQ(result.status, kViewShown);
  EXPECT_EQ(result.out, testing::sample::joinLines(testing::sample::shownLines(true)));
}

TEST(ViewCommand, HtmlPageTitledWithTheFileName) {
  const CommandRun result = run({"--html", "C:\\BBS\\LIST.RIP", "LIST.BBS"}, false);
  EXPECT_EQ(result.status, kViewShown);
  EXPECT_NE(result.out.find("<title>LIST.RIP</title>"), std::string::npos);
  EXPECT_NE(result.out.find("<title>LIST.BBS</title>"), std::string::npos);
  EXPECT_NE(result.out.find("</html>\n<!DOCTYPE html>"), std::string::npos);  // one page each
}

TEST(ViewCommand, AFileNotReadIsNamedAndTheOthersAreShown) {
  // The "--" ends the options, so "-odd.bbs" is taken as a file and not refused as "-p" is above.
  // Its "\r\n" comes out as "\n".
  const CommandRun result = run({"--plain", "GONE.BBS", "--", "-odd.bbs"});
  EXPECT_EQ(result.status, kViewFileUnreadable);
  EXPECT_EQ(result.err, "arealist-view: GONE.BBS: No such file or directory\n");
  EXPECT_EQ(result.out, "odd\n");
}

// A separator at the end is dropped before the last component is taken, so "out/" gives "out",
// while "/" alone stays as it is and the title is not empty.
TEST(ViewCommand, FileNames) {
  const struct {
    const char* path;
    const char* name;
  } cases[] = {
      {"LIST.BBS", "LIST.BBS"},
      {"/srv/bbs/LIST.BBS", "LIST.BBS"},
      {"out/", "out"},
      {"/", "/"},
      {"C:\\BBS\\LIST.RIP", "LIST.RIP"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fileNameOf(c.path), c.name) << c.path;
  }
}

}  // namespace
}  // namespace arealist
