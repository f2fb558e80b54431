/*
 * Checks the reading of the configuration, first on lines held in memory and then through
 * readConfigurationFile on fake and real file systems. The in-memory tests parse lines into a new
 * Configuration and compare counts, slots and include columns with what is expected; conferencesOf
 * and markedIn turn expected ranges and table flags into sets, so that the two sides can be
 * compared whole. The file tests share a fixture whose partsOn builds a reader and empty tables,
 * which must happen before config() is used; readOn does both steps and hands back a failure as a
 * value. Table slots count from 1 and the expected vectors from 0, hence the "+ 1" in the
 * comparisons.
 */
#include "input/config_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/failures.h"
#include "input/input_files.h"
#include "testing/board_fixture.h"
#include "testing/fake_host_files.h"
#include "testing/reader_harness.h"

namespace arealist {
namespace {

using Ranges = std::vector<std::pair<int, int>>;

// What one group slot must hold. The cases fill the members by position, so their order here is
// part of how the cases are written. An empty headerLetter means that the group has no header
// letter.
struct ExpectedGroup {
  std::string title;
  Flag sortFlag;
  std::string headerLetter;
  Ranges conferences;
};

// Element n of `outputs` and of `groups` is expected in table slot n + 1. The vector sizes double
// as the expected OutputCount and GroupCount.
struct GoodFile {
  const char* name;
  std::vector<std::string> lines;
  std::vector<OutputSpec> outputs;
  std::vector<ExpectedGroup> groups;
};

// Both ends of a range are included, so {0, 9} gives ten numbers. Overlapping ranges merge in the
// set, and a range whose first number is above its last adds nothing.
std::set<int> conferencesOf(const Ranges& ranges) {
  std::set<int> wanted;
  for (auto [first, last] : ranges) {
    for (int n = first; n <= last; ++n) {
      wanted.insert(n);
    }
  }
  return wanted;
}

// Walks one column over the conferences 0 to kHighestConference. A flag that is neither kFalse nor
// kTrue fails the test without ending the walk, so the marked set is still complete for the
// comparison.
std::set<int> markedIn(const IncludeTable& includes, int group) {
  std::set<int> marked;
  for (int n = 0; n <= kHighestConference; ++n) {
    Flag flag = includes(n, group);
    EXPECT_TRUE(flag == kFalse || flag == kTrue) << "conference " << n;
    if (flag == kTrue) {
      marked.insert(n);
    }
  }
  return marked;
}

// Group g includes just conference g, so a list that lands in the wrong column shows up as a wrong
// number.
std::vector<std::string> groupLines(int count) {
  std::vector<std::string> lines;
  for (int g = 1; g <= count; ++g) {
    lines.push_back("GROUP=G" + std::to_string(g) + " /INCLUDE=" + std::to_string(g));
  }
  return lines;
}

// The 26th group line and the output line after it lie beyond the point where reading stops. The
// case expects 25 groups and no outputs, so either line would be noticed if it were taken in.
std::vector<std::string> twentySixGroupsAndAnOutputLine() {
  std::vector<std::string> lines = groupLines(26);
  lines.push_back("OUTFILE=C:\\LOST.BBS");
  return lines;
}

// The counterpart of groupLines: title "G" and the number, no options, and one conference equal to
// the group's number. The two must be changed together.
std::vector<ExpectedGroup> expectedGroups(int count) {
  std::vector<ExpectedGroup> groups;
  for (int g = 1; g <= count; ++g) {
    std::string title = "G";
    title += std::to_string(g);
    groups.push_back({title, kFalse, "", {{g, g}}});
  }
  return groups;
}

// Whole files that read without error, with the tables they must give.
const std::vector<GoodFile>& goodFiles() {
  // Built once, so the returned reference stays valid. Several results follow from how options are
  // taken out: "/HEADER= X" loses the option and the blank read as its letter, which leaves "Title
  // X"; "A /SORT /SORT" loses the first "/SORT", which leaves "A", two blanks and the second one
  // as title. In an output line the path ends at the first blank after it, and that blank stays in
  // the option text: "C:\A B C" gives "C:\A" and " B C".
  static const std::vector<GoodFile> files = {
      {"worked example",
       {"Conference lists for the board", "OUTFILE=C:\\WILDCAT\\DISP\\CONFLIST.BBS /COLOR /CLS",
        "OUTFILE=c:\\wildcat\\disp\\conflist.txt", "OUTFILE=C:\\WILDCAT\\DISP\\CONFLIST.RIP /COLOR",
        "GROUP=Local Conferences /HEADER=L /INCLUDE=0-9, 15",
        "GROUP=Programming /SORT /INCLUDE=20-35,40,42", "group=Echo Areas /INCLUDE=100-250 /sort"},
       {{"C:\\WILDCAT\\DISP\\CONFLIST.BBS", " /COLOR /CLS"},
        {"C:\\WILDCAT\\DISP\\CONFLIST.TXT", ""},
        {"C:\\WILDCAT\\DISP\\CONFLIST.RIP", " /COLOR"}},
       {{"Local Conferences", kFalse, "L", {{0, 9}, {15, 15}}},
        {"Programming", kTrue, "", {{20, 35}, {40, 40}, {42, 42}}},
        {"Echo Areas", kTrue, "", {{100, 250}}}}},
      {"lower-case output line, blanks around the path",
       {"outfile=   c:\\list.bbs   ", "GROUP=A /INCLUDE=1"},
       {{"C:\\LIST.BBS", ""}},
       {{"A", kFalse, "", {{1, 1}}}}},
      {"only ASCII letters are upper-cased in the path",
       {"OUTFILE=c:\\caf\x82\\list.bbs /color", "GROUP=A /INCLUDE=1"},
       {{"C:\\CAF\x82\\LIST.BBS", " /COLOR"}},
       {{"A", kFalse, "", {{1, 1}}}}},
      {"options after the first blank",
       {"OUTFILE=C:\\A B C", "GROUP=A /INCLUDE=1"},
       {{"C:\\A", " B C"}},
       {{"A", kFalse, "", {{1, 1}}}}},
      {"any character is taken as the drive",
       {"OUTFILE=#:\\X", "GROUP=A /INCLUDE=1"},
       {{"#:\\X", ""}},
       {{"A", kFalse, "", {{1, 1}}}}},
      {"keywords count only at the start of the line",
       {" OUTFILE=C:\\LIST.BBS", " GROUP=A /INCLUDE=1", "; GROUP=B", "", "GROUP=C /INCLUDE=2"},
       {},
       {{"C", kFalse, "", {{2, 2}}}}},
      {"ten output lines",
       [] {
         // Ten is the largest number of output lines that still reads as good; the eleventh is
         // tried among the malformed files.
         std::vector<std::string> lines;
         for (int n = 0; n < 10; ++n) {
           lines.push_back("OUTFILE=C:\\F" + std::to_string(n));
         }
         // Without a group line the file would be a format error, whatever its output lines hold.
         lines.push_back("GROUP=A /INCLUDE=1");
         return lines;
       }(),
       [] {
         // The slots expected for those ten lines. Nothing follows the paths, so the option texts
         // are empty.
         std::vector<OutputSpec> outputs;
         for (int n = 0; n < 10; ++n) {
           outputs.push_back({"C:\\F" + std::to_string(n), ""});
         }
         return outputs;
       }(),
       {{"A", kFalse, "", {{1, 1}}}}},
      {"header letter is upper-cased",
       {"GROUP=A /HEADER=a /INCLUDE=1"},
       {},
       {{"A", kFalse, "A", {{1, 1}}}}},
      {"header that is not a letter",
       {"GROUP=A /HEADER=1 /INCLUDE=1"},
       {},
       {{"A", kFalse, "", {{1, 1}}}}},
      {"blank taken as the header letter, the letter stays in the title",
       {"GROUP=Title /HEADER= X /INCLUDE=1"},
       {},
       {{"Title X", kFalse, "", {{1, 1}}}}},
      {"header with nothing after it ends the line",
       {"GROUP=A /INCLUDE=1 /HEADER="},
       {},
       {{"A", kFalse, "", {{1, 1}}}}},
      {"options in any case, after the include list",
       {"Group=Files /include=3, 4 /Header=f /Sort"},
       {},
       {{"Files", kTrue, "F", {{3, 4}}}}},
      {"only the first occurrence of an option is taken out",
       {"GROUP=A /SORT /SORT /INCLUDE=1"},
       {},
       {{"A  /SORT", kTrue, "", {{1, 1}}}}},
      {"empty title", {"GROUP=/INCLUDE=7"}, {}, {{"", kFalse, "", {{7, 7}}}}},
      {"title keeps its case and code page 437 bytes",
       {"GROUP=  \x8E\x99 Caf\x82 Talk  /INCLUDE=1"},
       {},
       {{"\x8E\x99 Caf\x82 Talk", kFalse, "", {{1, 1}}}}},
      {"the same conference in two groups",
       {"GROUP=One /INCLUDE=5-7", "GROUP=Two /INCLUDE=6"},
       {},
       {{"One", kFalse, "", {{5, 7}}}, {"Two", kFalse, "", {{6, 6}}}}},
      {"output and group lines mixed",
       {"GROUP=One /INCLUDE=1", "OUTFILE=C:\\A.BBS /CLS", "GROUP=Two /INCLUDE=2",
        "OUTFILE=C:\\B.BBS"},
       {{"C:\\A.BBS", " /CLS"}, {"C:\\B.BBS", ""}},
       {{"One", kFalse, "", {{1, 1}}}, {"Two", kFalse, "", {{2, 2}}}}},
      {"reading stops after the 25th group line",
       twentySixGroupsAndAnOutputLine(),
       {},
       expectedGroups(25)},
  };
  return files;
}

TEST(ConfigurationFile, GoodFilesFillTheTables) {
  for (const GoodFile& file : goodFiles()) {
    SCOPED_TRACE(file.name);
    // The reading expects empty tables, so no Configuration is used for two files.
    auto config = std::make_unique<Configuration>();
    std::optional<ConfigFormatError> error = parseConfigurationLines(file.lines, *config);
    // The message is built only when the assertion fails, and then `error` holds a value, so
    // reading badLine here is sound.
    ASSERT_FALSE(error.has_value()) << "bad line: " << error->badLine;
    // The size has to match before the loop indexes the slots; a mismatch ends the test here.
    ASSERT_EQ(config->OutputCount, static_cast<int>(file.outputs.size()));
    for (std::size_t n = 0; n < file.outputs.size(); ++n) {
      EXPECT_EQ(config->OutputSpecs[n + 1].path, file.outputs[n].path) << "output " << n + 1;
      EXPECT_EQ(config->OutputSpecs[n + 1].optionText, file.outputs[n].optionText)
          << "output " << n + 1;
    }
    ASSERT_EQ(config->GroupCount, static_cast<int>(file.groups.size()));
    for (std::size_t n = 0; n < file.groups.size(); ++n) {
      const GroupSpec& got = config->GroupSpecs[n + 1];
      const ExpectedGroup& want = file.groups[n];
      EXPECT_EQ(got.title, want.title) << "group " << n + 1;
      EXPECT_EQ(got.sortFlag, want.sortFlag) << "group " << n + 1;
      EXPECT_EQ(got.headerLetter, want.headerLetter) << "group " << n + 1;
      // Comparing whole sets catches conferences marked by mistake as well as those left out.
      EXPECT_EQ(markedIn(config->Includes, static_cast<int>(n) + 1),
                conferencesOf(want.conferences))
          << "group " << n + 1;
    }
    // Slot 0 and the columns of unread groups stay empty.
    EXPECT_TRUE(config->OutputSpecs[0].path.empty());
    EXPECT_TRUE(config->GroupSpecs[0].title.empty());
    for (int g = 0; g <= kMaxGroups; ++g) {
      // Column 0 and the columns above GroupCount belong to no group that was read. A mark there
      // means that a list was written to the wrong column.
      if (g == 0 || g > config->GroupCount) {
        EXPECT_TRUE(markedIn(config->Includes, g).empty()) << "group " << g;
      }
    }
  }
}

// `list` is put after "GROUP=G /INCLUDE=" as it stands, so it may also carry text that is no list,
// such as "1-5 /SORT".
struct IncludeCase {
  const char* list;
  Ranges conferences;
};

// Include lists as written after "/INCLUDE=", with the conferences they mark.
TEST(ConfigurationFile, IncludeListsMarkTheConferencesTheyName) {
  // An item without a number counts as 0: "5,,7" marks 0, 5 and 7, though the comma that ends "5,"
  // adds nothing. A backward range marks nothing when another item follows, so "9-3,5" gives 5,
  // but as the last item it marks its end, so "9-3" gives 3. "5-" follows the same rule with an
  // end of 0: alone it marks 0, and in "5-,8" it marks nothing. Ranges are cut at 1000, so
  // "995-1005" marks 995 to 1000.
  const IncludeCase cases[] = {
      {"5,1000", {{5, 5}, {1000, 1000}}},
      {"995-1005", {{995, 1000}}},
      {"1-5,7-9", {{1, 5}, {7, 9}}},
      {"1 - 5 , 7", {{1, 5}, {7, 7}}},
      {"", {{0, 0}}},
      {"   ", {{0, 0}}},
      {"5,,7", {{0, 0}, {5, 5}, {7, 7}}},
      {",5", {{0, 0}, {5, 5}}},
      {"5,", {{5, 5}}},
      {"10000", {{1000, 1000}}},
      {"2000", {}},
      {"9-3", {{3, 3}}},
      {"9-3,5", {{5, 5}}},
      {"1-5,", {{1, 5}}},
      {"5-", {{0, 0}}},
      {"5-,8", {{8, 8}}},
      {"007,010-012", {{7, 7}, {10, 12}}},
      {"X,3", {{0, 0}, {3, 3}}},
      {"12AB", {{12, 12}}},
      {"999-99999,4", {{4, 4}, {999, 1000}}},
      {"1-40000,5", {{1, 1000}}},
      {"0-1000", {{0, 1000}}},
      {"1-5 /SORT", {{1, 5}}},
  };
  for (const IncludeCase& c : cases) {
    SCOPED_TRACE(std::string("/INCLUDE=") + c.list);
    // A new table for each list, or the marks of one list would still stand when the next is
    // compared.
    auto config = std::make_unique<Configuration>();
    std::optional<ConfigFormatError> error =
        parseConfigurationLines({std::string("GROUP=G /INCLUDE=") + c.list}, *config);
    ASSERT_FALSE(error.has_value()) << "bad line: " << error->badLine;
    // The list belongs to the first group line of its file, so its marks are in column 1.
    EXPECT_EQ(markedIn(config->Includes, 1), conferencesOf(c.conferences));
  }
}

// A file that must be refused, with the bad line and the two counts as they stand when reading
// stops. The counts take in the offending line, so the eleventh output line gives an outputCount
// of 11 although ten is the limit.
struct BadFile {
  const char* name;
  std::vector<std::string> lines;
  std::string badLine;
  int outputCount;
  int groupCount;
};

TEST(ConfigurationFile, MalformedFilesShowTheBadLine) {
  std::vector<std::string> elevenOutputs;
  for (int n = 1; n <= 11; ++n) {
    elevenOutputs.push_back("OUTFILE=C:\\F" + std::to_string(n) + ".BBS");
  }
  // The reading stops one line earlier, at the eleventh output line, so this group line is never
  // counted and the case expects a groupCount of 0.
  elevenOutputs.push_back("GROUP=A /INCLUDE=1");
  // The blanks in the expected bad lines are those left around the options taken out. In
  // "GROUP=Title /SORT /INCLUDE=1-5-9 /HEADER=B" the sort and header options go first and the line
  // is then cut before "/INCLUDE=", which leaves "GROUP=Title" and two blanks. Without an include
  // list nothing is cut, so "GROUP=Title /sort /Header=A 1-5" keeps its "1-5" after three blanks.
  const BadFile cases[] = {
      {"an eleventh output line", elevenOutputs, "OUTFILE=C:\\F11.BBS", 11, 0},
      {"path without drive", {"outfile=list.bbs", "GROUP=A /INCLUDE=1"}, "outfile=list.bbs", 1, 0},
      {"path without backslash", {"OUTFILE=D:LIST.BBS"}, "OUTFILE=D:LIST.BBS", 1, 0},
      {"empty path", {"GROUP=A /INCLUDE=1", "OUTFILE=   "}, "OUTFILE=   ", 1, 1},
      {"\":\\\" later in the path", {"OUTFILE=C\\A:\\B"}, "OUTFILE=C\\A:\\B", 1, 0},
      {"group line without /INCLUDE=",
       {"GROUP=Title /sort /Header=A 1-5"},
       "GROUP=Title   1-5",
       0,
       1},
      {"two \"-\" in one item",
       {"OUTFILE=C:\\A", "GROUP=Title /SORT /INCLUDE=1-5-9 /HEADER=B"},
       "GROUP=Title  ",
       1,
       1},
      {"four characters before \",\"", {"GROUP=T /INCLUDE=1000,5"}, "GROUP=T ", 0, 1},
      {"four characters before \"-\"", {"GROUP=T /INCLUDE=1000-1005"}, "GROUP=T ", 0, 1},
      {"an item beginning with \"-\"", {"GROUP=T /INCLUDE=-5"}, "GROUP=T ", 0, 1},
      {"\"-\" after \",\"", {"GROUP=A /INCLUDE=1", "GROUP=B /INCLUDE=1,-5"}, "GROUP=B ", 0, 2},
      {"a range end read once more as a long number",
       {"GROUP=T /INCLUDE=1-99999,"},
       "GROUP=T ",
       0,
       1},
      {"no group line", {"OUTFILE=C:\\A", "; the last line"}, "; the last line", 1, 0},
      {"only an output line", {"OUTFILE=C:\\A /CLS"}, "OUTFILE=C:\\A /CLS", 1, 0},
      {"empty file", {}, "", 0, 0},
  };
  for (const BadFile& c : cases) {
    SCOPED_TRACE(c.name);
    auto config = std::make_unique<Configuration>();
    std::optional<ConfigFormatError> error = parseConfigurationLines(c.lines, *config);
    // The line below reads through `error`, so the test must end here when no error was returned.
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->badLine, c.badLine);
    EXPECT_EQ(config->OutputCount, c.outputCount);
    EXPECT_EQ(config->GroupCount, c.groupCount);
  }
}

// Reading on past format errors (the check): every error noted in the order of the
// lines, the first returned; the slots counted as a run counts them, the sound lines
// read as a run reads them, and the 25th group line still ends the reading.
TEST(ConfigurationFile, ReadingOnNotesEveryFormatError) {
  std::vector<std::string> lines;
  for (int k = 1; k <= 11; ++k) {
    lines.push_back(k == 2 ? "OUTFILE=NO\\DRIVE" : "OUTFILE=C:\\L" + std::to_string(k));
  }
  // This malformed line still takes group slot 1, so the 24 sound group lines added below bring
  // the count to 25.
  lines.push_back("GROUP=Bad /INCLUDE=1-2-3");
  lines.push_back("OUTFILE=C:\\TWELFTH");
  const std::vector<std::string> groups = groupLines(24);
  lines.insert(lines.end(), groups.begin(), groups.end());
  lines.push_back("GROUP=Not read /INCLUDE=");
  std::size_t next = 0;
  std::vector<ConfigLineRead> read;
  std::vector<ConfigFormatError> errors;
  auto config = std::make_unique<Configuration>();
  std::optional<ConfigFormatError> first = parseConfigurationLines(
      [&]() -> std::optional<std::string> {
        // `next` is both the position and the number of lines handed out, which the checks below
        // rely on.
        if (next == lines.size()) {
          return std::nullopt;
        }
        return lines[next++];
      },
      *config, &read, &errors);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->lineNumber, 2);
  std::vector<int> numbers;
  for (const ConfigFormatError& error : errors) {
    numbers.push_back(error.lineNumber);
  }
  EXPECT_EQ(numbers, (std::vector<int>{2, 11, 12, 13}));
  EXPECT_EQ(errors[1].cause, "an eleventh OUTFILE= line (10 display files at most)");
  // Slot 2 is counted but holds nothing; the tenth line fills slot 10.
  EXPECT_EQ(config->OutputCount, 10);
  EXPECT_EQ(config->OutputSpecs[2].path, "");
  EXPECT_EQ(config->OutputSpecs[10].path, "C:\\L10");
  EXPECT_EQ(config->GroupCount, 25);
  // 37 of the 38 lines were taken: 11 output lines, the bad group line, the twelfth output line
  // and 24 sound group lines.
  EXPECT_EQ(next, lines.size() - 1);
  ASSERT_EQ(read.size(), lines.size() - 1);
  EXPECT_TRUE(read[1].malformed);
  EXPECT_FALSE(read[2].malformed);
  EXPECT_TRUE(read[11].malformed);
  // The malformed group line reports the slot it was counted in, the first one.
  EXPECT_EQ(read[11].slot, 1);
}

TEST(ConfigurationFile, LinesAfterThe25thGroupLineAreNotAskedFor) {
  std::vector<std::string> lines = groupLines(25);
  int asked = 0;
  auto config = std::make_unique<Configuration>();
  std::optional<ConfigFormatError> error = parseConfigurationLines(
      [&]() -> std::optional<std::string> {
        ++asked;
        // A request for a 26th line is reported at once, and the end of the file is returned so
        // that the reading can finish.
        if (asked > 25) {
          ADD_FAILURE() << "line " << asked << " was asked for";
          return std::nullopt;
        }
        return lines[static_cast<std::size_t>(asked - 1)];
      },
      *config);
  EXPECT_FALSE(error.has_value());
  // Together with the check inside the source this proves exactly 25 requests, neither one too
  // many nor a stop before the last group line.
  EXPECT_EQ(asked, 25);
  EXPECT_EQ(config->GroupCount, 25);
}

// Random files, of random bytes and of random mixes of the keywords, options, digits
// and separators: the reading always ends, every text access stays inside its text
// (an access outside one would throw), and the tables stay within their bounds.
TEST(ConfigurationFile, RandomFilesEndWithinTheTablesOrInAFormatError) {
  // The starts mix complete output lines, output lines that lack a path, group lines in both
  // cases, and " GROUP=", which is passed over because of its blank.
  const std::vector<std::string> starts = {
      "OUTFILE=C:\\", "OUTFILE=", "outfile= c:\\", "GROUP=", "group=", "", " GROUP="};
  const std::vector<std::string> pieces = {
      "/SORT", "/HEADER=", "/INCLUDE=", "/HEADER", "/INCLUDE", ":\\",       "-",        ",",
      " ",     "0",        "5",         "999",     "1000",     "1001",      "32767",    "32768",
      "99999", "a",        "Z",         "\x8E",    "/sort",    "/include=", "/header=", "--",
      ",,",    "-,",       ",-",        "GROUP=",  "OUTFILE="};
  // The fixed seed makes the same build produce the same files again, so a failing round can be
  // repeated.
  std::mt19937 random(20261223);
  // Gives a number from 0 to n - 1. `n` must be at least 1, since n - 1 would wrap around at 0;
  // the callers pass constants, sizes of filled lists or parts + 1.
  auto below = [&random](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  for (int round = 0; round < 4000; ++round) {
    // One round in four uses random bytes and 1 to 40 lines; the others use the pieces above and 1
    // to 8 lines.
    std::vector<std::string> lines(1 + below(round % 4 == 0 ? 40 : 8));
    for (std::string& line : lines) {
      line = starts[below(starts.size())];
      std::size_t parts = below(12);
      // Most group lines get an include list somewhere, so that many files are good.
      std::size_t include =
          line.find("ROUP") != std::string::npos && below(4) != 0 ? below(parts + 1) : parts + 1;
      // `include` says where the list option goes. With 3 parts, 0 to 2 put it before that part, 3
      // puts it after the last one, and 4, which is parts + 1, leaves it out.
      for (std::size_t p = 0; p < parts; ++p) {
        if (p == include) {
          line += "/Include=";
        }
        if (round % 4 == 0) {
          line.push_back(static_cast<char>(below(256)));
        } else {
          line += pieces[below(pieces.size())];
        }
      }
      // The loop ends before p reaches `parts`, so the option at the very end of the line is added
      // here. This also covers a line with no parts.
      if (include == parts) {
        line += "/INCLUDE=";
      }
    }
    SCOPED_TRACE("round " + std::to_string(round));
    auto config = std::make_unique<Configuration>();
    std::optional<ConfigFormatError> error;
    // A text access outside its bounds would come out as an exception, so this catches it together
    // with the round's number.
    ASSERT_NO_THROW(error = parseConfigurationLines(lines, *config));
    // A format error is a proper ending for a random file. The bounds below are promised for good
    // files; after an eleventh output line, for example, OutputCount is 11.
    if (error) {
      continue;
    }
    ASSERT_GE(config->OutputCount, 0);
    ASSERT_LE(config->OutputCount, kMaxOutputs);
    // At least 1, because a file without a group line is a format error.
    ASSERT_GE(config->GroupCount, 1);
    ASSERT_LE(config->GroupCount, kMaxGroups);
    for (int n = 1; n <= config->OutputCount; ++n) {
      // Any character may stand as the drive, so the check begins at the second one. An empty path
      // would make substr throw, which also fails the test.
      ASSERT_EQ(config->OutputSpecs[static_cast<std::size_t>(n)].path.substr(1, 2), ":\\");
    }
    for (int g = 1; g <= config->GroupCount; ++g) {
      const std::string& letter = config->GroupSpecs[static_cast<std::size_t>(g)].headerLetter;
      ASSERT_TRUE(letter.empty() || (letter.size() == 1 && letter[0] >= 'A' && letter[0] <= 'Z'));
    }
  }
}

// The reading of the file itself: it is opened by its DOS name, read line by line and
// closed.
class ConfigurationFileReading : public ::testing::Test {
 protected:
  // A DOS path. The tests bind drive C to a directory of the host, through AREALIST_DRIVE_C on the
  // fake file systems and through DriveBoundHost on the real disk.
  static constexpr const char* kConfigFilePath = "C:\\BBS\\AREALIST.CFG";

  // The reader's parts on `files`, and empty tables for it to fill.
  testing::ReaderParts& partsOn(HostFileSystem& files) {
    // Each call replaces the parts and the tables of the call before, so references to the earlier
    // ones must not be used afterwards.
    parts_ = std::make_unique<testing::ReaderParts>(files, 200000);
    config_ = std::make_unique<Configuration>();
    return *parts_;
  }
  // AREALIST.CFG read from `files` into config(): what its failure carries, or nothing.
  std::optional<testing::ReaderFailure> readOn(HostFileSystem& files) {
    // This comes first because it creates the tables that the reading below fills through config_.
    testing::ReaderParts& parts = partsOn(files);
    return parts.failureOf(
        [&] { readConfigurationFile(parts.textFiles, kConfigFilePath, *config_); });
  }
  // Valid only after partsOn or readOn; before that config_ is null.
  Configuration& config() { return *config_; }

  // The file systems outlive the reader's parts, whose text files may still hold a file.
  testing::FakeFileSystem files_;
  // A deque, since adding an element at its end leaves references to the earlier ones valid, and
  // the fault-injecting file systems and the reader's parts are given such references.
  std::deque<testing::FakeFileSystem> moreFiles_;
  // Declared after the file systems they wrap, and so destroyed before them.
  std::deque<testing::FaultInjectingFileSystem> moreFaults_;
  std::unique_ptr<testing::DriveBoundHost> host_;
  // Members are destroyed in reverse order of declaration, so the parts go before the file systems
  // above.
  std::unique_ptr<testing::ReaderParts> parts_;
  std::unique_ptr<Configuration> config_;
};

TEST_F(ConfigurationFileReading, ReadsARealFileWithEveryLineEnd) {
  namespace fs = std::filesystem;
  // The cases hold the same one output and three groups, so one set of checks serves them. In the
  // first, the text after Ctrl-Z would be a fourth group if it were read.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"LF, CR, CR LF, then Ctrl-Z before a further line",
       "OUTFILE=C:\\A.BBS /CLS\nGROUP=One /INCLUDE=1-3\rGROUP=Two /SORT /INCLUDE=7\r\n"
       "GROUP=Three /INCLUDE=9\x1AGROUP=Lost /INCLUDE=5\r\n"},
      {"a last line without a line end",
       "OUTFILE=C:\\A.BBS /CLS\r\nGROUP=One /INCLUDE=1-3\nGROUP=Two /SORT /INCLUDE=7\n\r\n"
       "GROUP=Three /INCLUDE=9"},
      // An editor that saves UTF-8 may begin the file so; the first line is read all
      // the same.
      {"a UTF-8 byte-order mark before the first line",
       "\xEF\xBB\xBFOUTFILE=C:\\A.BBS /CLS\r\nGROUP=One /INCLUDE=1-3\nGROUP=Two /SORT "
       "/INCLUDE=7\r\nGROUP=Three /INCLUDE=9\r\n"},
  };
  testing::fixture::ScratchDirectory directory("arealist-config");
  const fs::path& root = directory.path();
  // The names on the disk are in lower case; the DOS name finds them all the same.
  fs::create_directories(root / "bbs");
  host_ = std::make_unique<testing::DriveBoundHost>(root.string());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::fixture::writeFixtureFile(root / "bbs", "arealist.cfg", c.bytes);
    EXPECT_EQ(readOn(*host_), std::nullopt);
    // Taken after readOn, which makes a new Configuration on each call.
    const Configuration& config = this->config();
    ASSERT_EQ(config.OutputCount, 1);
    EXPECT_EQ(config.OutputSpecs[1].path, "C:\\A.BBS");
    EXPECT_EQ(config.OutputSpecs[1].optionText, " /CLS");
    ASSERT_EQ(config.GroupCount, 3);
    EXPECT_EQ(config.GroupSpecs[1].title, "One");
    EXPECT_EQ(config.GroupSpecs[2].title, "Two");
    EXPECT_EQ(config.GroupSpecs[2].sortFlag, kTrue);
    EXPECT_EQ(config.GroupSpecs[3].title, "Three");
    EXPECT_EQ(markedIn(config.Includes, 1), (std::set<int>{1, 2, 3}));
    EXPECT_EQ(markedIn(config.Includes, 3), (std::set<int>{9}));
    // Column 4 is where the line after Ctrl-Z would have left its mark.
    EXPECT_TRUE(markedIn(config.Includes, 4).empty());
  }
}

TEST_F(ConfigurationFileReading, AFormatErrorEndsTheRunShowingTheLine) {
  testing::FakeFileSystem& files = files_;
  files.setEnvironment("AREALIST_DRIVE_C", "/c");
  // The second line is malformed because "2000" has four characters before its "-". The third line
  // is sound but comes after the stop, so GroupCount stays at 1.
  files.addFile(
      "/c/BBS/AREALIST.CFG",
      "OUTFILE=C:\\A.BBS\r\nGROUP=Files /SORT /INCLUDE=1,2000-3\r\nGROUP=B /INCLUDE=4\r\n");
  std::optional<testing::ReaderFailure> failure = readOn(files);
  ASSERT_NE(failure, std::nullopt) << "the run went on";
  EXPECT_EQ(failure->FailureText, "AREALIST.CFG contains a format error - check documentation");
  // Without "/SORT" and cut before "/INCLUDE=", the line keeps the blank on either side of the
  // option taken out.
  EXPECT_EQ(failure->BadLine, "GROUP=Files  ");
  EXPECT_EQ(config().OutputCount, 1);
  EXPECT_EQ(config().GroupCount, 1);
  EXPECT_EQ(files.openHandles(), 0);
}

// A line longer than the bound, whatever kind of line it is, is a format error shown
// by its first 8,192 bytes; the reading stops there, so a file of one endless line (a
// file of NUL bytes without end) is never held whole. A line of the bound's length is
// read as any other.
TEST_F(ConfigurationFileReading, ALineLongerThanTheBoundIsAFormatError) {
  const std::string group = "GROUP=All /INCLUDE=1-5\r\n";
  struct Case {
    const char* what;
    std::string bytes;
    std::string badLine;  // empty: the file is read without an error
  };
  // Two bytes for "; " and 8,190 for the filler make exactly 8,192.
  const std::string fitting = "; " + std::string(kLongestConfigurationLine - 2, 'c');
  const std::string endless(3 * 1024 * 1024, '\0');
  // "GROUP=Many /INCLUDE=" is 20 bytes long, so 8,172 digits fill the expected bad line up to the
  // bound. Its include list is not cut off, as it would be for a malformed list, because the
  // length alone makes the line an error.
  const Case cases[] = {
      {"a comment of the bound's length", fitting + "\r\n" + group, ""},
      {"a comment one byte longer", fitting + "c\r\n" + group, fitting},
      {"a group line past the bound",
       group + "GROUP=Many /INCLUDE=" + std::string(kLongestConfigurationLine, '1') + "\r\n",
       "GROUP=Many /INCLUDE=" + std::string(kLongestConfigurationLine - 20, '1')},
      {"an endless line of NUL bytes", group + endless,
       std::string(kLongestConfigurationLine, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::FakeFileSystem& files = moreFiles_.emplace_back();
    testing::FaultInjectingFileSystem& faults = moreFaults_.emplace_back(files);
    files.setEnvironment("AREALIST_DRIVE_C", "/c");
    files.addFile("/c/BBS/AREALIST.CFG", c.bytes);
    std::optional<testing::ReaderFailure> failure = readOn(faults);
    // An empty badLine stands for a good file, so a failure must be present exactly when a bad
    // line is given.
    EXPECT_EQ(failure.has_value(), !c.badLine.empty());
    if (!c.badLine.empty()) {
      ASSERT_NE(failure, std::nullopt);
      EXPECT_EQ(failure->BadLine, c.badLine);
      EXPECT_EQ(failure->FailureText, kConfigFormatErrorText);
    }
    // No more of the file is read than the buffer that holds the bound.
    EXPECT_LE(faults.callsOf(testing::FileCall::kRead), 2);
    EXPECT_EQ(files.openHandles(), 0);
  }
}

// The byte-order mark is passed over only at the very start of the file: anywhere
// else it is part of its line, as any byte is. It does not count towards the bound of
// the first line, and a trace notes it for the check.
TEST_F(ConfigurationFileReading, AByteOrderMarkIsPassedOverOnlyAtTheStart) {
  const std::string bom = "\xEF\xBB\xBF";
  const std::string group = "GROUP=All /INCLUDE=1-5\r\n";
  const std::string output = "OUTFILE=C:\\A.BBS\r\n";
  struct Case {
    const char* what;
    std::string bytes;
    std::int16_t outputCount;
    bool marked;
  };
  // An output line that keeps a mark in front does not begin with "OUTFILE=" and is passed over,
  // which gives an outputCount of 0. With the mark twice, the first is passed over and noted and
  // the second stays in the line, so `marked` is true while the count is 0.
  const Case cases[] = {
      {"at the start", bom + output + group, 1, true},
      {"at the start of the second line", "; lists\r\n" + bom + output + group, 0, false},
      {"twice at the start", bom + bom + output + group, 0, true},
      {"a first line of the bound's length after it",
       bom + "; " + std::string(kLongestConfigurationLine - 2, 'c') + "\r\n" + output + group, 1,
       true},
      {"alone in the file", bom, 0, true},
      {"its first two bytes alone", bom.substr(0, 2) + "\r\n" + group, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::FakeFileSystem& files = moreFiles_.emplace_back();
    files.setEnvironment("AREALIST_DRIVE_C", "/c");
    files.addFile("/c/BBS/AREALIST.CFG", c.bytes);
    testing::ReaderParts& parts = partsOn(files);
    // The reading is called directly, so a format error arrives as an exception. The handler
    // accepts it for the file that holds the mark alone and fails the test for the others.
    try {
      readConfigurationFile(parts.textFiles, kConfigFilePath, config());
      EXPECT_EQ(config().GroupCount, 1);
    } catch (const FatalInputFailure& failure) {
      // A file of the mark alone has no group line: its one line is empty.
      EXPECT_EQ(c.bytes, bom);
      EXPECT_EQ(failure.badLine(), "");
      EXPECT_EQ(failure.place().lineNumber, 1);
    }
    EXPECT_EQ(config().OutputCount, c.outputCount);
    // A thrown failure can leave the file open, and no failureOf ends the run here, so the files
    // are closed by hand before the handles are counted.
    parts.textFiles.closeAll();
    EXPECT_EQ(files.openHandles(), 0);
    // The check's reading, which notes the mark, reads alike.
    testing::ReaderParts& checked = partsOn(files);
    // With a trace, format errors are noted and not thrown, so this second reading needs no
    // handler.
    ConfigurationTrace trace;
    readConfigurationFile(checked.textFiles, kConfigFilePath, config(), &trace);
    // The mark alone leaves a file without a group line, which is one error; the other files have
    // none.
    EXPECT_EQ(trace.formatErrors.size(), c.bytes == bom ? 1u : 0u);
    EXPECT_EQ(config().OutputCount, c.outputCount);
    checked.textFiles.closeAll();
    EXPECT_EQ(trace.byteOrderMark, c.marked);
    EXPECT_EQ(files.openHandles(), 0);
  }
}

// A file that cannot be opened or read ends the run as an unexpected failure with the
// ErrorNumber of the host's error; the ending closes what was open.
TEST_F(ConfigurationFileReading, AFileThatCannotBeReadIsAnUnexpectedFailure) {
  struct Case {
    const char* what;
    std::uint32_t mode;  // 0: a directory stands at the file's name
    std::optional<testing::FileCall> failing;
    std::int16_t errorNumber;
  };
  // Mode 0200 lets the owner write but not read, so opening for reading is refused. Mode 0644 is
  // readable, and the error comes from the injected failure of the read.
  const Case cases[] = {
      {"a directory", 0, std::nullopt, kErrorPathFileAccess},
      {"no permission", 0200, std::nullopt, kErrorPermissionDenied},
      {"a read error", 0644, testing::FileCall::kRead, kErrorDeviceIo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::FakeFileSystem& files = moreFiles_.emplace_back();
    testing::FaultInjectingFileSystem& faults = moreFaults_.emplace_back(files);
    files.setEnvironment("AREALIST_DRIVE_C", "/c");
    if (c.mode == 0) {
      files.addDirectory("/c/BBS/AREALIST.CFG");
    } else {
      files.addFile("/c/BBS/AREALIST.CFG", "GROUP=A /INCLUDE=1\r\n", c.mode);
    }
    if (c.failing) {
      faults.failOperation(*c.failing, HostError::kIoError);
    }
    std::optional<testing::ReaderFailure> failure = readOn(faults);
    ASSERT_NE(failure, std::nullopt) << "no failure";
    EXPECT_EQ(failure->ErrorNumber, c.errorNumber);
    // An unexpected failure carries an error number and no text of its own, unlike a format error,
    // which brings kConfigFormatErrorText.
    EXPECT_TRUE(failure->FailureText.empty());
    EXPECT_EQ(files.openHandles(), 0);
  }
}

}  // namespace
}  // namespace arealist
