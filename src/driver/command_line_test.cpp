/*
 * Checks the command line from its argument words to the text and exit status a user gets, with no
 * process started and no board opened. Tables of argument lists go through readCommandLine, and
 * the fields of the CommandLine it returns are compared row by row. A small helper then joins
 * readCommandLine to answerCommandLine over two string streams, so the tests can tell standard
 * output from standard error. The remaining tests hold the wording itself: the version against the
 * driver's banner, the usage against lists of phrases for both hosts, and the line for a directory
 * that cannot be entered.
 */
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "driver/driver.h"

namespace arealist {
namespace {

// Renders an argument list for a failure message, so that the failing row of a table can be found.
// The brackets keep empty arguments and spaces visible: {"--version", ""} becomes "{ [--version]
// [] }" and an empty list becomes "{ }".
std::string shown(const std::vector<std::string>& arguments) {
  std::string text = "{";
  for (const std::string& argument : arguments) {
    text += " [";
    text += argument;
    text += "]";
  }
  return text + " }";
}

// -h and /? must give the same action as --help. A repeated option is accepted, not refused as a
// duplicate.
TEST(ReadCommandLine, RunsWithoutArgumentsAndAnswersTheOptions) {
  struct Case {
    std::vector<std::string> arguments;
    CommandAction action;
  } cases[] = {
      {{}, CommandAction::kRun},
      {{"--help"}, CommandAction::kShowHelp},
      {{"-h"}, CommandAction::kShowHelp},
      {{"/?"}, CommandAction::kShowHelp},
      {{"--version"}, CommandAction::kShowVersion},
      // The first option answers.
      {{"--version", "--help"}, CommandAction::kShowVersion},
      {{"-h", "--version"}, CommandAction::kShowHelp},
      {{"/?", "/?"}, CommandAction::kShowHelp},
  };
  for (const Case& c : cases) {
    const CommandLine command = readCommandLine(c.arguments);
    EXPECT_EQ(command.action, c.action) << shown(c.arguments);
    // An accepted line must leave the refusal empty; the action alone would not show a stray
    // message.
    EXPECT_EQ(command.refusal, "") << shown(c.arguments);
  }
}

// The position of --verbose must not matter, so the rule that ties it to --check can only be
// decided once the whole line has been read. In {"--verbose", "--check"} the option comes before
// the action that permits it.
TEST(ReadCommandLine, CheckTakesVerboseBeforeOrAfterIt) {
  struct Case {
    std::vector<std::string> arguments;
    CommandAction action;
    bool verbose;
  } cases[] = {
      {{"--check"}, CommandAction::kCheck, false},
      {{"--check", "--verbose"}, CommandAction::kCheck, true},
      {{"--verbose", "--check"}, CommandAction::kCheck, true},
      {{"--check", "--help"}, CommandAction::kCheck, false},
      {{"--help", "--check"}, CommandAction::kShowHelp, false},
  };
  for (const Case& c : cases) {
    const CommandLine command = readCommandLine(c.arguments);
    EXPECT_EQ(command.action, c.action) << shown(c.arguments);
    // Also checked on the help row, where a --check that comes too late to be the action must not
    // turn verbose on.
    EXPECT_EQ(command.verbose, c.verbose) << shown(c.arguments);
  }
  // Alone, --verbose would start a run: it is refused.
  const CommandLine alone = readCommandLine({"--verbose"});
  EXPECT_EQ(alone.action, CommandAction::kRefuse);
  EXPECT_EQ(alone.refusal, "arealist: --verbose goes with --check (try 'arealist --help')");
  // An unfinished option name is not completed to the nearest match. The refusal names the word as
  // typed, even though the --check before it was valid.
  EXPECT_EQ(readCommandLine({"--check", "--verbos"}).refusal,
            "arealist: unknown argument '--verbos' (try 'arealist --help')");
}

// Covers the spellings of the directory option (next word, joined to -C, after "=") and that -q
// and -C leave the action at kRun when no action is named.
TEST(ReadCommandLine, QuietAndTheDirectoryGoWithARunAndACheck) {
  struct Case {
    std::vector<std::string> arguments;
    CommandAction action;
    bool quiet;
    std::vector<std::string> directories;
  } cases[] = {
      {{"-q"}, CommandAction::kRun, true, {}},
      {{"--quiet", "--check"}, CommandAction::kCheck, true, {}},
      {{"--check", "-q"}, CommandAction::kCheck, true, {}},
      {{"-C", "/srv/bbs/WC30"}, CommandAction::kRun, false, {"/srv/bbs/WC30"}},
      {{"-C/srv/bbs/WC30", "-q"}, CommandAction::kRun, true, {"/srv/bbs/WC30"}},
      {{"--directory=C:\\WC30", "--check"}, CommandAction::kCheck, false, {"C:\\WC30"}},
      {{"--directory", "/srv/bbs", "-C", "WC30"}, CommandAction::kRun, false, {"/srv/bbs", "WC30"}},
      // The word after -C is the directory, whatever it looks like.
      {{"-C", "--check"}, CommandAction::kRun, false, {"--check"}},
      {{"-C", "-q", "--help"}, CommandAction::kShowHelp, false, {"-q"}},
  };
  for (const Case& c : cases) {
    const CommandLine command = readCommandLine(c.arguments);
    EXPECT_EQ(command.action, c.action) << shown(c.arguments);
    // In {"-C", "-q", "--help"} the -q is consumed as a directory, so quiet must stay false while
    // --help still answers.
    EXPECT_EQ(command.quiet, c.quiet) << shown(c.arguments);
    // Compared as a whole vector, so order counts: "/srv/bbs" then "WC30" reaches /srv/bbs/WC30,
    // while the reverse order would look for WC30 in the starting directory.
    EXPECT_EQ(command.directories, c.directories) << shown(c.arguments);
    EXPECT_EQ(command.refusal, "") << shown(c.arguments);
  }
}

// Compares the full text of each refusal, so a change of wording in the reader has to be made in
// this table too. When several arguments are bad, the first is the one named: {"--version", "",
// "-x"} reports the empty argument, not -x. Bytes above 0x7F, as in the UTF-8 row, pass through
// unchanged, while 0x1B and 0x7F become \x1B and \x7F with upper-case digits.
TEST(ReadCommandLine, RefusesEveryOtherArgumentByName) {
  struct Case {
    std::vector<std::string> arguments;
    std::string refusal;
  } cases[] = {
      {{"--hlep"}, "arealist: unknown argument '--hlep' (try 'arealist --help')"},
      {{"-x"}, "arealist: unknown argument '-x' (try 'arealist --help')"},
      {{"foo"}, "arealist: unknown argument 'foo' (try 'arealist --help')"},
      {{""}, "arealist: an empty argument (try 'arealist --help')"},
      // Options are matched whole and by case; the DOS form is /? alone.
      {{"--HELP"}, "arealist: unknown argument '--HELP' (try 'arealist --help')"},
      {{"-H"}, "arealist: unknown argument '-H' (try 'arealist --help')"},
      {{"/h"}, "arealist: unknown argument '/h' (try 'arealist --help')"},
      {{"-?"}, "arealist: unknown argument '-?' (try 'arealist --help')"},
      {{"--help=all"}, "arealist: unknown argument '--help=all' (try 'arealist --help')"},
      {{"--vers"}, "arealist: unknown argument '--vers' (try 'arealist --help')"},
      {{"-"}, "arealist: unknown argument '-' (try 'arealist --help')"},
      {{"--"}, "arealist: unknown argument '--' (try 'arealist --help')"},
      {{" --help"}, "arealist: unknown argument ' --help' (try 'arealist --help')"},
      // A refused argument refuses the whole line, wherever it stands.
      {{"--help", "foo"}, "arealist: unknown argument 'foo' (try 'arealist --help')"},
      {{"foo", "--version"}, "arealist: unknown argument 'foo' (try 'arealist --help')"},
      {{"--version", "", "-x"}, "arealist: an empty argument (try 'arealist --help')"},
      // Control bytes are shown as such: the refusal stays one line of plain text.
      {{"a\nb"}, "arealist: unknown argument 'a\\x0Ab' (try 'arealist --help')"},
      {{"\x1b[2J\r\x7f"},
       "arealist: unknown argument '\\x1B[2J\\x0D\\x7F' (try 'arealist --help')"},
      {{"C:\\WC30\\AREALIST.CFG"},
       "arealist: unknown argument 'C:\\WC30\\AREALIST.CFG' (try 'arealist --help')"},
      {{"\xC3\xA9t\xC3\xA9"},
       "arealist: unknown argument '\xC3\xA9t\xC3\xA9' (try 'arealist --help')"},
      // A directory option without its directory, or with an empty one.
      {{"-C"}, "arealist: '-C' names no directory (try 'arealist --help')"},
      {{"--check", "--directory"},
       "arealist: '--directory' names no directory (try 'arealist --help')"},
      {{"--directory="}, "arealist: '--directory=' names no directory (try 'arealist --help')"},
      {{"-C", ""}, "arealist: '-C' names no directory (try 'arealist --help')"},
      {{"--directoryX"}, "arealist: unknown argument '--directoryX' (try 'arealist --help')"},
      {{"-Q"}, "arealist: unknown argument '-Q' (try 'arealist --help')"},
      {{"--quiet=yes"}, "arealist: unknown argument '--quiet=yes' (try 'arealist --help')"},
      // The check says all or only its findings, not both.
      {{"--check", "--verbose", "-q"},
       "arealist: --verbose and --quiet do not go together (try 'arealist --help')"},
  };
  for (const Case& c : cases) {
    const CommandLine command = readCommandLine(c.arguments);
    // Rows such as {"--help", "foo"} start with a valid action; kRefuse has to replace it, or the
    // help would be shown with status 0.
    EXPECT_EQ(command.action, CommandAction::kRefuse) << shown(c.arguments);
    EXPECT_EQ(command.refusal, c.refusal) << shown(c.arguments);
  }
}

struct Answer {
  // Starts at a value that is none of the exit statuses 0, 1 and 2, so a status that was not
  // filled in cannot pass for a real one.
  int status = -1;
  std::string out;
  std::string err;
};

// Takes the same two steps as a real command line, reading and then answering. The host is left at
// its default, kPosix, which is why the help can be compared with usageText() called without an
// argument.
Answer answerOf(const std::vector<std::string>& arguments) {
  std::ostringstream out;
  std::ostringstream err;
  Answer answer;
  answer.status = answerCommandLine(readCommandLine(arguments), out, err);
  answer.out = out.str();
  answer.err = err.str();
  return answer;
}

TEST(AnswerCommandLine, HelpAndVersionOnStandardOutputRefusalOnStandardError) {
  const Answer help = answerOf({"-h"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, usageText());
  // The stream that is not meant to be written is checked too, so output sent to both streams
  // fails.
  EXPECT_EQ(help.err, "");

  const Answer version = answerOf({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "arealist 1.30\n");
  EXPECT_EQ(version.err, "");

  const Answer refused = answerOf({"--hlep"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.out, "");
  // The refusal is stored without a line end; the "\n" expected here is added by
  // answerCommandLine.
  EXPECT_EQ(refused.err, "arealist: unknown argument '--hlep' (try 'arealist --help')\n");
}

// The version is written in two places, the answer to --version and kBannerLine1 of the driver.
// This fails when one is changed without the other.
TEST(AnswerCommandLine, TheVersionShownIsTheBannersVersion) {
  const std::string shown = answerOf({"--version"}).out;
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. It
  // must be an ASSERT: the substr below throws when the text is shorter than the 9 characters
  // skipped.
  ASSERT_EQ(shown.rfind("arealist ", 0), 0u) << shown;
  // Drops the 9 characters of "arealist " and the final line end: "arealist 1.30\n" has 14
  // characters, so 14 - 10 = 4 are kept, giving "1.30".
  const std::string number = shown.substr(9, shown.size() - 10);
  // The word before and the comma after pin the whole number: "1.3" would otherwise be found
  // inside "1.30".
  EXPECT_NE(std::string(kBannerLine1).find("version " + number + ","), std::string::npos)
      << kBannerLine1;
}

// Looks for phrases instead of comparing the whole text, so the usage can be reworded as long as
// these stay. A phrase must not be split by a line break, since the search is for the exact
// characters.
TEST(UsageText, SaysWhatARunReadsWhereItLooksHowItEndsAndWhereTheManualIs) {
  const std::vector<const char*> everywhere = {"Usage: arealist",
                                               "--help",
                                               "-h",
                                               "/?",
                                               "--version",
                                               "--check",
                                               "--verbose",
                                               "-q, --quiet",
                                               "--directory=",
                                               "AREALIST.CFG",
                                               "MAKEWILD.DAT",
                                               "CONFDESC.DAT",
                                               "AREALIST_PATH",
                                               "PATH",
                                               "AREALIST_DRIVE_X",
                                               "Examples:",
                                               "Exit status: 0",
                                               "1 the run",
                                               "2 an argument",
                                               "standard error",
                                               "3 it would succeed with warnings"};
  // What differs between the hosts. The notNamed phrases belong to the other host, and catch an
  // example or path left in the wrong usage.
  struct Host {
    UsageHost host;
    std::vector<const char*> named;
    std::vector<const char*> notNamed;
  } hosts[] = {
      {UsageHost::kPosix,
       {"-C DIR", "working directory", "AREALIST_DRIVE_C=/srv/bbs", "an unbound drive is /",
        "arealist -C /srv/bbs/WC30 --check", "man arealist"},
       {"D:\\", "arealist.txt"}},
      {UsageHost::kWindows,
       {"-C FOLDER", "working folder", "AREALIST_DRIVE_C=D:\\BBS", "an unbound drive is that",
        "cd /d C:\\WC30", "arealist -C C:\\WC30 --check", "2>&1",
        "arealist.txt, beside the program"},
       {"/srv/bbs", "is /.", "man arealist", "directory of"}},
  };
  for (const Host& h : hosts) {
    const std::string usage = usageText(h.host);
    for (const char* named : everywhere) {
      EXPECT_NE(usage.find(named), std::string::npos) << named;
    }
    for (const char* named : h.named) {
      EXPECT_NE(usage.find(named), std::string::npos) << named;
    }
    for (const char* named : h.notNamed) {
      EXPECT_EQ(usage.find(named), std::string::npos) << named;
    }
    // Lines that fit a terminal of 80 columns, each ended.
    ASSERT_FALSE(usage.empty());
    // Checked apart from the loop below, because getline returns a last line the same way with or
    // without its line end.
    EXPECT_EQ(usage.back(), '\n');
    std::istringstream lines(usage);
    for (std::string line; std::getline(lines, line);) {
      // getline has removed the line end, so size() is the line's length in bytes; 79 leaves the
      // last of the 80 columns free.
      EXPECT_LE(line.size(), 79u) << line;
    }
  }
}

// The directory comes from the user, so its control bytes are escaped as in the refusals of
// readCommandLine: the line feed in "a\nb" appears as the four characters \x0A. The expected text
// has no line end; the caller adds it.
TEST(DirectoryRefusal, NamesTheDirectoryAndTheReasonInOneLine) {
  EXPECT_EQ(directoryRefusal("/srv/bbs/WC3O", "no such folder"),
            "arealist: cannot enter '/srv/bbs/WC3O' (-C): no such folder");
  EXPECT_EQ(directoryRefusal("a\nb", "permission denied"),
            "arealist: cannot enter 'a\\x0Ab' (-C): permission denied");
}

}  // namespace
}  // namespace arealist
