#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "driver/driver.h"

namespace arealist {
namespace {

std::string shown(const std::vector<std::string>& arguments) {
  std::string text = "{";
  for (const std::string& argument : arguments) {
    text += " [";
    text += argument;
    text += "]";
  }
  return text + " }";
}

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
    EXPECT_EQ(command.refusal, "") << shown(c.arguments);
  }
}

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
  };
  for (const Case& c : cases) {
    const CommandLine command = readCommandLine(c.arguments);
    EXPECT_EQ(command.action, CommandAction::kRefuse) << shown(c.arguments);
    EXPECT_EQ(command.refusal, c.refusal) << shown(c.arguments);
  }
}

struct Answer {
  int status = -1;
  std::string out;
  std::string err;
};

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
  EXPECT_EQ(help.err, "");

  const Answer version = answerOf({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "arealist 1.30\n");
  EXPECT_EQ(version.err, "");

  const Answer refused = answerOf({"--hlep"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "arealist: unknown argument '--hlep' (try 'arealist --help')\n");
}

TEST(AnswerCommandLine, TheVersionShownIsTheBannersVersion) {
  const std::string shown = answerOf({"--version"}).out;
  ASSERT_EQ(shown.rfind("arealist ", 0), 0u) << shown;
  const std::string number = shown.substr(9, shown.size() - 10);
  EXPECT_NE(std::string(kBannerLine1).find("version " + number + ","), std::string::npos)
      << kBannerLine1;
}

TEST(UsageText, SaysWhatARunReadsWhereItLooksHowItEndsAndWhereTheManualIs) {
  const std::string usage = usageText();
  for (const char* named :
       {"Usage: arealist", "--help", "-h", "/?", "--version", "AREALIST.CFG", "MAKEWILD.DAT",
        "CONFDESC.DAT", "working directory", "PATH", "AREALIST_DRIVE_X", "Exit status: 0",
        "1 the run", "2 an argument", "man arealist"}) {
    EXPECT_NE(usage.find(named), std::string::npos) << named;
  }
  // Lines that fit a terminal of 80 columns, each ended.
  ASSERT_FALSE(usage.empty());
  EXPECT_EQ(usage.back(), '\n');
  std::istringstream lines(usage);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), 79u) << line;
  }
}

}  // namespace
}  // namespace arealist
