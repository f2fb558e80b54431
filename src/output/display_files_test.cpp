#include "output/display_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "base/failures.h"
#include "testing/display_sample.h"
#include "testing/output_fixture.h"

namespace arealist {
namespace {

using testing::FileCall;
using testing::linesOf;
using testing::OutputRun;

std::string blanks(std::size_t n) {
  return std::string(n, ' ');
}
std::string doubles(std::size_t n) {
  return std::string(n, '\xCD');
}
const std::string kRule = doubles(79);

struct StripCase {
  std::string line;
  std::string stripped;
};

const StripCase kStripCases[] = {
    {"@0E@Welcome to @0F@our board", "Welcome to our board"},
    {"Mail the sysop@ @0E@now", "Mail the sysop@ @0E@now"},
    {"@CLS@Hello", "@CLS@Hello"},
    {"no codes at all", "no codes at all"},
    {"", ""},
    {"@0E@", ""},
    {"@@@@", "@@@@"},
    {"@zz@any two characters", "any two characters"},
    {"@0E@@0F@back to back", "back to back"},
    {"end @0E@", "end "},
    {"@0E@x @1F", "x @1F"},
    {"@", "@"},
    {"@@0E@ protected", "@@0E@ protected"},
    {"x@0E@y@0F", "xy@0F"},
};

TEST(StripColourCodes, RemovesCodesUpToTheFirstLoneAt) {
  for (const StripCase& c : kStripCases) {
    EXPECT_EQ(stripColourCodes(c.line), c.stripped) << "line: " << c.line;
  }
}

// A line that comes in pieces loses the same codes as the line whole, wherever the
// pieces are cut: in two at every place, and byte by byte. The stripper starts each
// line afresh.
TEST(ColourCodeStripper, AnyCutOfALineStripsAsTheWholeLine) {
  ColourCodeStripper stripper;
  for (const StripCase& c : kStripCases) {
    for (std::size_t cut = 0; cut <= c.line.size(); ++cut) {
      std::string kept;
      stripper.add(std::string_view(c.line).substr(0, cut), kept);
      stripper.add(std::string_view(c.line).substr(cut), kept);
      stripper.endLine(kept);
      EXPECT_EQ(kept, c.stripped) << "line: " << c.line << ", cut at " << cut;
    }
    std::string kept;
    for (char byte : c.line) {
      stripper.add(std::string_view(&byte, 1), kept);
    }
    stripper.endLine(kept);
    EXPECT_EQ(kept, c.stripped) << "line: " << c.line << ", byte by byte";
  }
}

TEST(CentringIndent, HalvesTheSpaceLeftAndKeepsOneBlank) {
  struct Case {
    int length;
    int indent;
  } cases[] = {{0, 39}, {10, 34}, {11, 33}, {12, 33}, {30, 24}, {75, 1}, {76, 1}, {200, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(centringIndent(c.length), c.indent) << "length " << c.length;
  }
}

// The board of the worked example: two groups, the second sorted.
void sampleBoard(OutputRun& run) {
  testing::workedExampleBoard(run.config, run.store, run.boardName, run.maxConference);
}

// The worked example in every layout, byte for byte as tests/expected/worked-example
// holds it.
TEST(WriteDisplayFile, WorkedExampleByteForByte) {
  struct Case {
    const char* label;
    const char* file;
    const char* options;
    testing::sample::Layout layout;
  } cases[] = {
      {"colour", "LIST.TXT", "/COLOR", {true, false, false}},
      {"plain", "LIST.TXT", "", {false, false, false}},
      {"RIP colour", "LIST.RIP", "/COLOR", {true, true, false}},
      {"RIP plain", "LIST.RIP", "", {false, true, false}},
      {"/CLS colour", "LIST.TXT", "/COLOR /CLS", {true, false, true}},
      {"/CLS plain", "LIST.TXT", "/CLS", {false, false, true}},
  };
  for (const Case& c : cases) {
    OutputRun run;
    sampleBoard(run);
    const std::string expected = testing::sample::displayBytes(c.layout);
    std::string bytes = run.writeFile(c.file, c.options);
    EXPECT_EQ(linesOf(bytes), linesOf(expected)) << c.label;
    EXPECT_EQ(bytes, expected) << c.label;
  }
}

TEST(WriteDisplayFile, PlainExampleLineLengths) {
  OutputRun run;
  sampleBoard(run);
  std::vector<std::string> lines = linesOf(run.writeFile("LIST.TXT", ""));
  ASSERT_EQ(lines.size(), 17u);
  EXPECT_EQ(lines[0].size(), 49u);
  EXPECT_EQ(lines[8].size(), 78u);
  EXPECT_EQ(lines[9].size(), 37u);
  // The separator of a full row is at column 36, the second number ends at 71.
  EXPECT_EQ(lines[8][35], '\xB3');
  EXPECT_EQ(lines[8].substr(63, 8), " - # 001");
}

TEST(WriteDisplayFile, EntryRowsForZeroOneAndThreeLines) {
  struct Case {
    std::initializer_list<int> conferences;
    std::vector<std::string> rows;
  } cases[] = {
      {{}, {}},
      {{0}, {" Main Board                - # 000 \xB3 "}},
      {{0, 1, 2},
       {" Main Board                - # 000 \xB3  Sysop Chat                - # 001       ",
        " Programming               - # 002 \xB3 "}},
  };
  for (const Case& c : cases) {
    OutputRun run;
    run.name(0, "Main Board");
    run.name(1, "Sysop Chat");
    run.name(2, "Programming");
    run.group("Group", c.conferences);
    std::vector<std::string> lines = linesOf(run.writeFile("LIST.TXT", ""));
    std::vector<std::string> expected = {kRule, blanks(36) + "Group", kRule, ""};
    expected.insert(expected.end(), c.rows.begin(), c.rows.end());
    expected.push_back("");
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 4, lines.end()), expected)
        << c.rows.size() << " rows";
    // Each entry's element is emptied once written; the conference lines stay.
    for (int e : {1, 2, 3, 1000, 1001, 1002}) {
      std::string buffer(40, ' ');
      std::int16_t length = -1;
      run.store.storeGet(length, kConferenceStore, static_cast<std::int16_t>(e), buffer, run.eCode);
      EXPECT_EQ(length, e < 1000 ? 0 : 33) << "element " << e;
    }
  }
}

TEST(WriteDisplayFile, BoardNameFrameAndTitleCentring) {
  struct Case {
    std::string boardName;
    std::string title;
    std::vector<std::string> colour;  // lines 1 to 6
    std::vector<std::string> plain;
  } cases[] = {
      {"",
       "",
       {"@07@" + blanks(39) + "@1F@\xC9\xCD\xCD\xBB@07@",
        "@07@" + blanks(39) + "@1F@\xBA  \xBA@07@",
        "@07@" + blanks(39) + "@1F@\xC8\xCD\xCD\xBC@07@", " ", "@0C@" + kRule, "@0E@" + blanks(39)},
       {blanks(39) + "\xC9\xCD\xCD\xBB", blanks(39) + "\xBA  \xBA", blanks(39) + "\xC8\xCD\xCD\xBC",
        " ", kRule, blanks(39)}},
      {"Thirty Characters Of Board Nam",
       std::string(76, 'T'),
       {"@07@" + blanks(24) + "@1F@\xC9" + doubles(32) + "\xBB@07@",
        "@07@" + blanks(24) + "@1F@\xBA Thirty Characters Of Board Nam \xBA@07@",
        "@07@" + blanks(24) + "@1F@\xC8" + doubles(32) + "\xBC@07@", " ", "@0C@" + kRule,
        "@0E@ " + std::string(76, 'T')},
       {blanks(24) + "\xC9" + doubles(32) + "\xBB",
        blanks(24) + "\xBA Thirty Characters Of Board Nam \xBA",
        blanks(24) + "\xC8" + doubles(32) + "\xBC", " ", kRule, " " + std::string(76, 'T')}},
  };
  for (const Case& c : cases) {
    for (bool colour : {true, false}) {
      OutputRun run;
      run.boardName = c.boardName;
      run.group(c.title, {});
      std::vector<std::string> lines = linesOf(run.writeFile("LIST.TXT", colour ? "/COLOR" : ""));
      lines.resize(6);
      EXPECT_EQ(lines, colour ? c.colour : c.plain)
          << "board name \"" << c.boardName << "\", colour " << colour;
    }
  }
}

TEST(WriteDisplayFile, TopHeaderFileOrTheFrame) {
  const std::string frame = blanks(39) + "\xC9\xCD\xCD\xBB";
  struct Case {
    const char* label;
    std::map<std::string, std::string> headers;
    const char* file;
    std::string firstLine;
  } cases[] = {
      {"no header file", {}, "LIST.TXT", frame},
      {"AREALIST.TOP", {{"AREALIST.TOP", "top\r\n"}}, "LIST.TXT", "top"},
      {"AREALIST.RIP is for RIP files only",
       {{"AREALIST.TOP", "top\r\n"}, {"AREALIST.RIP", "rip\r\n"}},
       "LIST.TXT",
       "top"},
      {"AREALIST.RIP alone outside RIP", {{"AREALIST.RIP", "rip\r\n"}}, "LIST.TXT", frame},
      {"AREALIST.RIP in RIP",
       {{"AREALIST.TOP", "top\r\n"}, {"AREALIST.RIP", "rip\r\n"}},
       "LIST.RIP",
       "rip"},
      {"AREALIST.TOP in RIP", {{"AREALIST.TOP", "top\r\n"}}, "LIST.RIP", "top"},
      {"looked up without regard to case", {{"arealist.Top", "top\r\n"}}, "LIST.TXT", "top"},
      {"RIPX.TXT holds no .RIP", {{"AREALIST.RIP", "rip\r\n"}}, "RIPX.TXT", frame},
  };
  for (const Case& c : cases) {
    OutputRun run;
    for (const auto& [name, contents] : c.headers) {
      run.files.addFile(std::string(testing::kOutputBoardDirectory) + "/" + name, contents);
    }
    std::vector<std::string> lines = linesOf(run.writeFile(c.file, ""));
    ASSERT_GE(lines.size(), 2u) << c.label;
    EXPECT_EQ(lines[0], c.firstLine) << c.label;
    // After a one-line header comes the line of one blank.
    if (c.firstLine != frame) {
      EXPECT_EQ(lines[1], " ") << c.label;
    }
  }
}

TEST(WriteDisplayFile, RipEntriesWithTheOrdinaryTopHeader) {
  OutputRun run;
  run.files.addFile("/BBS/AREALIST.TOP", "top\r\n");
  run.name(3, "Files");
  run.group("G", {3});
  std::vector<std::string> lines = linesOf(run.writeFile("LIST.RIP", ""));
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "top");
  EXPECT_EQ(lines[6],
            " \x12"
            "3003Files                     - # 003\x12 \xB3 ");
}

TEST(WriteDisplayFile, HeaderLinesLoseTheirCodesOnlyInPlainFiles) {
  const std::string header =
      "@0E@Welcome to @0F@our board\r\n"
      "Mail the sysop@ @0E@now\n"
      "@CLS@kept\r"
      "last\x1A"
      "after the end mark\r\n";
  struct Case {
    const char* options;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {"Welcome to our board", "Mail the sysop@ @0E@now", "@CLS@kept", "last"}},
      {"/COLOR", {"@0E@Welcome to @0F@our board", "Mail the sysop@ @0E@now", "@CLS@kept", "last"}},
  };
  for (const Case& c : cases) {
    for (const char* name : {"AREALIST.TOP", "AREALIST.Q"}) {
      OutputRun run;
      run.files.addFile(std::string("/BBS/") + name, header);
      run.group("G", {}, false, "Q");
      std::vector<std::string> lines = linesOf(run.writeFile("LIST.TXT", c.options));
      // The top header at line 1, the group header after the group's empty line.
      std::size_t at = std::string(name) == "AREALIST.TOP" ? 0 : 8;
      ASSERT_GE(lines.size(), at + 4) << name;
      EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(at),
                                         lines.begin() + static_cast<long>(at + 4)),
                c.lines)
          << name << " with \"" << c.options << "\"";
    }
  }
}

// A header line far longer than a piece of the copy is copied whole, its codes
// stripped in plain files wherever they fall, across the pieces' bounds too.
TEST(WriteDisplayFile, AHeaderLineLongerThanAPieceIsCopiedWhole) {
  // Codes that cross the first three 64 KiB bounds of the file by 1, 2 and 3 bytes.
  std::string line;
  std::string stripped;
  for (std::size_t at : {65533u, 131070u, 196607u}) {
    std::string filler(at - line.size(), 'h');
    line += filler + "@0E@";
    stripped += filler;
  }
  line += "@ lone @0F@ kept";
  stripped += "@ lone @0F@ kept";
  for (const char* options : {"", "/COLOR"}) {
    OutputRun run;
    run.files.addFile("/BBS/AREALIST.TOP", line + "\r\nsecond\r\n");
    run.group("G", {}, false);
    std::vector<std::string> lines = linesOf(run.writeFile("LIST.BBS", options));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_TRUE(lines[0] == (*options == '\0' ? stripped : line))
        << "the header line differs with \"" << options << "\"";
    EXPECT_EQ(lines[1], "second");
  }
}

TEST(WriteDisplayFile, GroupHeaderFileBeforeTheEntries) {
  OutputRun run;
  run.files.addFile("/BBS/AREALIST.A", "about A\r\n");
  run.name(1, "One");
  run.group("A", {1}, false, "A");
  run.group("B", {1}, false, "B");  // no AREALIST.B: nothing in its place
  std::vector<std::string> lines = linesOf(run.writeFile("LIST.TXT", ""));
  std::vector<std::string> groups(lines.begin() + 4, lines.end());
  std::string row = " One                       - # 001 \xB3 ";
  EXPECT_EQ(groups, (std::vector<std::string>{kRule, blanks(38) + "A", kRule, "", "about A", row,
                                              "", kRule, blanks(38) + "B", kRule, "", row, ""}));
}

TEST(WriteDisplayFile, ClearScreenCodeJoinsTheTopHeaderLine) {
  struct Case {
    const char* options;
    std::string firstLine;
  } cases[] = {
      {"/CLS",
       "\x0C"
       "top"},
      {"/COLOR/CLS", "@CLS@top"},
      {"/CLS /COLOR", "@CLS@top"},
      {"/COLOR", "top"},
  };
  for (const Case& c : cases) {
    OutputRun run;
    run.files.addFile("/BBS/AREALIST.TOP", "top\r\nmore\r\n");
    std::vector<std::string> lines = linesOf(run.writeFile("LIST.TXT", c.options));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], c.firstLine) << c.options;
    EXPECT_EQ(lines[1], "more") << c.options;
  }
}

TEST(WriteDisplayFile, SortedGroupsOrderByByteValueAndShareConferences) {
  OutputRun run;
  run.name(1, "apple");
  run.name(2, "Zebra");
  run.name(3, "Chatter");
  run.name(4, "Chat");
  run.group("By number", {1, 2, 3, 4});
  run.group("By name", {4, 1, 3, 2}, true);
  std::vector<std::string> lines = linesOf(run.writeFile("LIST.TXT", ""));
  ASSERT_EQ(lines.size(), 18u);
  EXPECT_EQ(lines[8],
            " apple                     - # 001 \xB3  Zebra                     - # 002       ");
  EXPECT_EQ(lines[9],
            " Chatter                   - # 003 \xB3  Chat                      - # 004       ");
  EXPECT_EQ(lines[15],
            " Chat                      - # 004 \xB3  Chatter                   - # 003       ");
  EXPECT_EQ(lines[16],
            " Zebra                     - # 002 \xB3  apple                     - # 001       ");
}

TEST(WriteDisplayFile, ConferenceOneThousandKeepsItsFourDigits) {
  struct Case {
    const char* file;
    std::string thousand;
    std::string zero;
  } cases[] = {
      {"LIST.TXT", " Thousand                  - #1000 \xB3 ",
       " Main Board                - # 000 \xB3 "},
      {"LIST.RIP",
       " \x12"
       "31000Thousand                  - #1000\x12 \xB3 ",
       " \x12"
       "3000Main Board                - # 000\x12 \xB3 "},
  };
  for (const Case& c : cases) {
    OutputRun run;
    run.maxConference = 1000;
    run.name(0, "Main Board");
    run.name(1000, "Thousand");
    run.group("Only 1000", {1000});
    run.group("Only 0", {0});
    std::vector<std::string> lines = linesOf(run.writeFile(c.file, ""));
    ASSERT_EQ(lines.size(), 16u) << c.file;
    EXPECT_EQ(lines[8], c.thousand) << c.file;
    EXPECT_EQ(lines[14], c.zero) << c.file;
  }
}

// Every conference 0 to 1000 named, in two groups of 1001 lines each, the second
// sorted (the names run against the numbers), in two display files.
TEST(WriteDisplayFile, GroupsOfMoreThan999LinesListEveryLine) {
  OutputRun run;
  run.maxConference = 1000;
  std::vector<int> all;
  for (int n = 0; n <= 1000; ++n) {
    run.name(n, "Name " + std::to_string(5000 - n));
    all.push_back(n);
  }
  run.groupOf("All", all);
  run.groupOf("All by name", all, true);
  std::string first = run.writeFile("ONE.TXT", "");
  std::string second = run.writeFile("TWO.TXT", "");
  EXPECT_EQ(first, second);

  std::vector<std::string> lines = linesOf(first);
  // Frame, blank line, then per group 4 lines, 501 rows and an empty line.
  ASSERT_EQ(lines.size(), 4u + 2 * (4 + 501 + 1));
  auto entries = [&](std::size_t firstRow) {
    std::vector<std::string> shown;
    for (std::size_t r = firstRow; r < firstRow + 501; ++r) {
      shown.push_back(lines[r].substr(1, 33));
      if (lines[r].size() == 78) {
        shown.push_back(lines[r].substr(38, 33));
      }
    }
    return shown;
  };
  std::vector<std::string> byNumber = entries(8);
  std::vector<std::string> byName = entries(8 + 506);
  ASSERT_EQ(byNumber.size(), 1001u);
  ASSERT_EQ(byName.size(), 1001u);
  for (int n = 0; n <= 1000; ++n) {
    std::string line = formConferenceLine("Name " + std::to_string(5000 - n), n);
    EXPECT_EQ(byNumber[static_cast<std::size_t>(n)], line);
    EXPECT_EQ(byName[static_cast<std::size_t>(1000 - n)], line);
  }

  // The conference lines are as the reader left them; the working elements are empty.
  std::string buffer(40, ' ');
  std::int16_t length = 0;
  for (std::int16_t e = 1; e <= 2000; ++e) {
    run.store.storeGet(length, kConferenceStore, e, buffer, run.eCode);
    ASSERT_EQ(run.eCode, 0);
    if (e < kConferenceElementBase) {
      ASSERT_EQ(length, 0) << "element " << e;
    } else {
      ASSERT_EQ(buffer.substr(0, 33),
                formConferenceLine("Name " + std::to_string(6000 - e), e - kConferenceElementBase))
          << "element " << e;
    }
  }
}

// A sorted group of 1001 lines whose names repeat is listed in the order of the
// store's own sort, ties included, with every line once.
TEST(WriteDisplayFile, ALargeSortedGroupWithEqualNamesListsTheStoresOrder) {
  OutputRun run;
  OutputRun reference;
  std::vector<int> all;
  for (int n = 0; n <= 1000; ++n) {
    std::string name = "Name " + std::to_string(n % 7);
    run.name(n, name);
    all.push_back(n);
    reference.store.storePut(kConferenceStore, static_cast<std::int16_t>(n + 1),
                             formConferenceLine(name, n), reference.eCode);
  }
  reference.store.storeSort(1001, kConferenceStore, 1, 1, 25, reference.eCode);
  run.groupOf("Repeated names", all, true);
  std::vector<std::string> lines = linesOf(run.writeFile("LIST.TXT", ""));
  ASSERT_EQ(lines.size(), 4u + 4 + 501 + 1);
  for (int e = 1; e <= 1001; ++e) {
    std::string expected(33, ' ');
    std::int16_t length = 0;
    reference.store.storeGet(length, kConferenceStore, static_cast<std::int16_t>(e), expected,
                             reference.eCode);
    const std::string& row = lines[static_cast<std::size_t>(8 + (e - 1) / 2)];
    ASSERT_EQ(row.substr(e % 2 == 1 ? 1 : 38, 33), expected) << "entry " << e;
  }
}

// A board whose groups take every road of the selection: all 1001 conferences sorted
// with names that repeat (a working store of its own), a smaller sorted group with
// repeated names (sorted in the working elements), a group in number order and an
// empty one.
void repeatedNamesBoard(OutputRun& run) {
  run.maxConference = 1000;
  std::vector<int> all;
  for (int n = 0; n <= 1000; ++n) {
    run.name(n, "Name " + std::to_string(n * 3 % 7));
    all.push_back(n);
  }
  run.groupOf("All by name", all, true);
  run.groupOf("Some by name", {40, 3, 17, 9, 28, 33, 12, 5, 21, 1}, true);
  run.group("By number", {900, 3, 1000, 0});
  run.group("None", {});
}

// The first file of a run selects and sorts every group through the store; the later
// files list the orders it noted. Each file must hold what it holds when it is the
// only file of its run, in every mode.
TEST(WriteDisplayFile, EveryFileOfARunListsTheGroupsAsTheFirstFileOfARunWould) {
  const char* const options[][2] = {
      {"LIST1.TXT", ""}, {"LIST2.BBS", "/COLOR"}, {"LIST3.RIP", ""}, {"LIST4.RIP", "/COLOR /CLS"}};
  OutputRun run;
  repeatedNamesBoard(run);
  std::vector<std::string> written;
  for (const auto& [file, option] : options) {
    written.push_back(run.writeFile(file, option));
  }
  for (std::size_t k = 0; k < written.size(); ++k) {
    OutputRun alone;
    repeatedNamesBoard(alone);
    EXPECT_EQ(written[k], alone.writeFile(options[k][0], options[k][1])) << options[k][0];
  }
  // The working elements are empty and the conference lines as they were.
  std::string buffer(40, ' ');
  std::int16_t length = 0;
  for (std::int16_t e = 1; e <= 2000; ++e) {
    run.store.storeGet(length, kConferenceStore, e, buffer, run.eCode);
    ASSERT_EQ(length, e < kConferenceElementBase ? 0 : 33) << "element " << e;
  }
}

// Two lines that carry the same number but differ cannot be told apart by it: their
// group is not noted, and every file selects it afresh through the store.
TEST(WriteDisplayFile, AGroupWhoseLinesShareANumberIsSelectedForEveryFile) {
  OutputRun run;
  run.maxConference = 10;
  run.name(7, "Seven");
  run.store.storePut(kConferenceStore, 1005, formConferenceLine("Also Seven", 7), run.eCode);
  run.name(2, "Two");
  run.group("Seven", {7});
  run.group("Two", {2});
  const std::vector<std::string> expected = {
      kRule,
      blanks(36) + "Seven",
      kRule,
      "",
      " Also Seven                - # 007 \xB3  Seven                     - # 007       ",
      "",
      kRule,
      blanks(37) + "Two",
      kRule,
      "",
      " Two                       - # 002 \xB3 ",
      "",
  };
  for (const char* file : {"ONE.TXT", "TWO.TXT", "THREE.TXT"}) {
    std::vector<std::string> lines = linesOf(run.writeFile(file, ""));
    ASSERT_GE(lines.size(), 4u) << file;
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 4, lines.end()), expected) << file;
  }
  EXPECT_FALSE(run.displayMemory.orders.known(1));
  EXPECT_TRUE(run.displayMemory.orders.known(2));
}

// How many times the run opened `path`.
long opensOf(const OutputRun& run, const std::string& path) {
  long opens = 0;
  for (const testing::FaultInjectingFileSystem::CallRecord& record : run.faults.callLog()) {
    opens += record.call == FileCall::kOpen && record.subject == path ? 1 : 0;
  }
  return opens;
}

// Header files are read once per run and copied from memory into the files after,
// in both forms; one too large to keep is read again for every file that copies it.
TEST(WriteDisplayFile, HeaderFilesAreReadOncePerRunUnlessTooLargeToKeep) {
  // Past what is kept: some 70,000 bytes of lines with codes.
  std::string large;
  std::string largePlain;
  while (large.size() <= HeaderFiles::kKeptBytes) {
    large += "@0B@a line of the large header, with a code or two@0F@.\r\n";
    largePlain += "a line of the large header, with a code or two.\r\n";
  }
  auto prepare = [&](OutputRun& run) {
    sampleBoard(run);
    run.group("With headers", {0, 1}, false, "Q");
    run.group("Large header", {2}, true, "L");
    run.files.addFile("/BBS/AREALIST.TOP", "@0E@Top\r\nof the board@0F@\n");
    run.files.addFile("/BBS/AREALIST.RIP", "!|1K|@0E@|#\r\n");
    run.files.addFile("/BBS/AREALIST.Q", "@0C@Q header\r\n");
    run.files.addFile("/BBS/AREALIST.L", large);
  };
  const char* const options[][2] = {{"ONE.TXT", "/COLOR"},
                                    {"TWO.RIP", ""},
                                    {"THREE.TXT", ""},
                                    {"FOUR.RIP", "/COLOR"},
                                    {"FIVE.TXT", "/COLOR"}};
  OutputRun run;
  prepare(run);
  for (const auto& [file, option] : options) {
    std::string bytes = run.writeFile(file, option);
    OutputRun alone;
    prepare(alone);
    EXPECT_EQ(bytes, alone.writeFile(file, option)) << file;
    const std::string& header = std::string(option).empty() ? largePlain : large;
    EXPECT_NE(bytes.find("\r\n\r\n" + header), std::string::npos) << file;
  }
  EXPECT_EQ(opensOf(run, "/BBS/AREALIST.TOP"), 1);
  EXPECT_EQ(opensOf(run, "/BBS/AREALIST.RIP"), 1);
  EXPECT_EQ(opensOf(run, "/BBS/AREALIST.Q"), 1);
  EXPECT_EQ(opensOf(run, "/BBS/AREALIST.L"), 5);
  EXPECT_EQ(run.files.openHandles(), 0);
}

// A header file that a file does not find is looked for again by the next one.
TEST(WriteDisplayFile, AHeaderFileNotFoundIsLookedForAgainByTheNextFile) {
  OutputRun run;
  sampleBoard(run);
  run.group("Headed", {0}, false, "H");
  std::string first = run.writeFile("ONE.TXT", "");
  EXPECT_EQ(first.find("our header"), std::string::npos);
  EXPECT_EQ(first.find("the top"), std::string::npos);
  run.files.addFile("/BBS/AREALIST.H", "our header\r\n");
  run.files.addFile("/BBS/AREALIST.TOP", "the top\r\n");
  std::vector<std::string> second = linesOf(run.writeFile("TWO.TXT", ""));
  ASSERT_GE(second.size(), 2u);
  EXPECT_EQ(second[0], "the top");
  EXPECT_NE(std::find(second.begin(), second.end(), "our header"), second.end());
}

// The fault-injecting file system fails each write and the commit of the display
// file in turn: the run stops with the failure, and once the ending has
// abandoned the output the old file is as it was and no temporary file is left.
TEST(WriteDisplayFile, AFailingWriteFlushOrRenameLeavesTheOldFile) {
  const std::string oldFile = "the old list\r\n";
  // Three groups of 1001 lines: the file takes several writes.
  auto prepare = [&](OutputRun& run) {
    sampleBoard(run);
    run.maxConference = 1000;
    std::vector<int> all;
    for (int n = 0; n <= 1000; ++n) {
      run.name(n, "Conference " + std::to_string(n));
      all.push_back(n);
    }
    for (int g = 0; g < 3; ++g) {
      run.groupOf("All", all, g == 1);
    }
    run.files.addFile("/BBS/LIST.TXT", oldFile, 0640);
  };
  long writes = 0;
  {
    OutputRun run;
    prepare(run);
    run.writeFile("LIST.TXT", "/COLOR");
    writes = run.faults.callsOf(FileCall::kWrite);
    EXPECT_EQ(run.files.info("/BBS/LIST.TXT")->mode, 0640u);
  }
  ASSERT_GT(writes, 1);
  struct Fault {
    FileCall call;
    long nth;
    HostError error;
    std::int16_t errorNumber;
  };
  std::vector<Fault> faults;
  for (long n = 1; n <= writes; ++n) {
    faults.push_back({FileCall::kWrite, n, HostError::kDiskFull, kErrorDiskFull});
  }
  faults.push_back({FileCall::kCommitReplacement, 1, HostError::kIoError, kErrorDeviceIo});
  faults.push_back(
      {FileCall::kCommitReplacement, 1, HostError::kAccessDenied, kErrorPermissionDenied});
  for (const Fault& f : faults) {
    OutputRun run;
    prepare(run);
    std::vector<std::string> before = run.files.allPaths();
    run.faults.failOperation(f.call, f.error, f.nth);
    try {
      run.writeFile("LIST.TXT", "/COLOR");
      ADD_FAILURE() << "no failure for call " << static_cast<int>(f.call) << " #" << f.nth;
    } catch (const UnexpectedFailure& failure) {
      EXPECT_EQ(failure.errorNumber(), f.errorNumber);
    }
    run.textFiles.closeAll();
    EXPECT_EQ(run.disk("LIST.TXT"), oldFile) << static_cast<int>(f.call) << " #" << f.nth;
    EXPECT_EQ(run.files.allPaths(), before) << static_cast<int>(f.call) << " #" << f.nth;
    EXPECT_EQ(run.files.openHandles(), 0);
  }
}

TEST(WriteDisplayFile, AHeaderFileThatHasGoneIsErrorNumber53) {
  OutputRun run;
  sampleBoard(run);
  run.group("With header", {0}, false, "H");
  run.files.addFile("/BBS/LIST.TXT", "old\r\n");
  // Listed in the directory, gone when opened.
  run.files.addBrokenLink("/BBS/AREALIST.H");
  std::vector<std::string> before = run.files.allPaths();
  try {
    run.writeFile("LIST.TXT", "");
    ADD_FAILURE() << "no failure";
  } catch (const UnexpectedFailure& failure) {
    EXPECT_EQ(failure.errorNumber(), kErrorFileNotFound);
  }
  run.textFiles.closeAll();
  EXPECT_EQ(run.disk("LIST.TXT"), "old\r\n");
  EXPECT_EQ(run.files.allPaths(), before);
  EXPECT_EQ(run.files.openHandles(), 0);
}

// A store operation that fails ends the run through the error-code report before
// anything reaches the old file.
TEST(WriteDisplayFile, AFailingStoreOperationEndsTheRun) {
  OutputRun run;
  // A store with room for the index and 256 bytes of texts: five conference lines
  // and one working copy.
  std::int32_t budget = 10272 + 256;
  run.store.storeControl(kStoreRelease, kConferenceStore, budget, kHighestElement, run.eCode);
  run.store.storeControl(kStoreSetUp, kConferenceStore, budget, kHighestElement, run.eCode);
  ASSERT_EQ(run.eCode, 0);
  for (int n = 0; n < 5; ++n) {
    run.name(n, "C" + std::to_string(n));
  }
  run.group("G", {0, 1, 2, 3, 4});
  run.files.addFile("/BBS/LIST.TXT", "old\r\n");
  const int o = run.output("C:\\BBS\\LIST.TXT", "");
  try {
    run.write(o);
    ADD_FAILURE() << "no failure";
  } catch (const ServiceFailure& failure) {
    EXPECT_EQ(failure.eCode(), 10);
  }
  run.textFiles.closeAll();
  EXPECT_EQ(run.disk("LIST.TXT"), "old\r\n");
}

TEST(WriteDisplayFile, AHeaderFileFoundButUnreadableStopsTheFile) {
  OutputRun run;
  sampleBoard(run);
  run.files.addFile("/BBS/LIST.TXT", "old\r\n");
  // A directory of that name counts as a header file that is there.
  run.files.addDirectory("/BBS/AREALIST.TOP");
  std::vector<std::string> before = run.files.allPaths();
  EXPECT_THROW(run.writeFile("LIST.TXT", ""), UnexpectedFailure);
  run.textFiles.closeAll();
  EXPECT_EQ(run.disk("LIST.TXT"), "old\r\n");
  EXPECT_EQ(run.files.allPaths(), before);
}

const char* const kOldList = "the old list\r\n";

// A board with the operator's top header beside the old display file C:\BBS\LIST.TXT;
// returns the display file's index.
int prepareHeaderBoard(OutputRun& run) {
  sampleBoard(run);
  run.files.addFile("/BBS/AREALIST.TOP", "Our own header\r\n");
  run.files.addFile("/BBS/LIST.TXT", kOldList, 0640);
  return run.output("C:\\BBS\\LIST.TXT", "");
}

// Which directory listing of the write is the search for the top header: the first
// after the new file is opened, in a clean run.
long topHeaderSearchListing() {
  OutputRun clean;
  clean.write(prepareHeaderBoard(clean));
  EXPECT_NE(clean.disk("LIST.TXT").find("Our own header"), std::string::npos);
  return testing::headerSearchListing(clean.faults, testing::kOutputBoardDirectory);
}

// A header search whose directory has gone finds no header file: the frame is written.
TEST(WriteDisplayFile, AHeaderSearchInAVanishedDirectoryFindsNoHeader) {
  const long headerSearch = topHeaderSearchListing();
  ASSERT_GT(headerSearch, 0);
  OutputRun run;
  int o = prepareHeaderBoard(run);
  run.faults.failOperation(FileCall::kListDirectory, HostError::kNotFound, headerSearch);
  run.write(o);
  std::string bytes = run.disk("LIST.TXT");
  EXPECT_EQ(bytes.find("Our own header"), std::string::npos);
  EXPECT_NE(bytes.find("\xBA Sample Board \xBA"), std::string::npos);
}

}  // namespace
}  // namespace arealist
