// Bad input, one run of the built program per case: a clear report on the screen and
// exit status 1, the display folder as it was before the run (no half-written file,
// no temporary file); or, where the input is unusual but usable, exit status 0 and
// display files that differ from those of the sound board only where the input does.
// Never a crash or a hang (a run is ended after a minute); standard error holds the
// one line that names what failed, or nothing after a complete run.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "base/cp437.h"
#include "e2e_support.h"

namespace arealist::e2e {
namespace {

using namespace std::string_literals;

const char* const kOldList = "the list of yesterday\r\n";
const char* const kListPath = "C:\\BBS\\DISP\\LIST.TXT";
const char* const kColourListPath = "C:\\BBS\\DISP\\LIST.BBS";

std::string configuration(const std::string& groupLine) {
  return std::string("OUTFILE=") + kListPath + "\r\nOUTFILE=" + kColourListPath + " /COLOR\r\n" +
         groupLine + "\r\n";
}

const std::string kSoundConfiguration = configuration("GROUP=All Conferences /INCLUDE=0-20");

// The sound board: 21 named conferences, a plain and a colour display file.
void writeSoundBoard(const BoardFolder& folder) {
  testing::fixture::writeBoardFiles(folder.board(),
                                    testing::fixture::BoardConfigFile("Test Board", 20),
                                    testing::fixture::ConferenceDescFile::numbered(21));
  folder.write("AREALIST.CFG", kSoundConfiguration);
}

std::vector<std::string> dosLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string_view::npos;
       start = end + 2) {
    lines.emplace_back(text.substr(start, end - start));
  }
  return lines;
}

std::string joined(const std::vector<std::string>& lines, std::size_t from = 0) {
  std::string out;
  for (std::size_t i = from; i < lines.size(); ++i) {
    out += lines[i] + "\r\n";
  }
  return out;
}

// A header file of more than 10 MB: 138,000 lines of 76 bytes.
std::string headerOf10Megabytes(bool colourCodes) {
  std::string line = (colourCodes ? "@0E@" : "") + std::string(70, 'h') + "\r\n";
  std::string header;
  header.reserve(line.size() * 138000);
  for (int i = 0; i < 138000; ++i) {
    header += line;
  }
  return header;
}

struct Written {
  std::string plain;   // LIST.TXT
  std::string colour;  // LIST.BBS
};

// The display files of the sound board, written once.
const Written& soundFiles() {
  static const Written files = [] {
    BoardFolder folder;
    writeSoundBoard(folder);
    RunResult run = folder.run();
    EXPECT_EQ(run.status, 0) << "the sound board did not run";
    return Written{fileBytes(folder.display() / "LIST.TXT"),
                   fileBytes(folder.display() / "LIST.BBS")};
  }();
  return files;
}

struct BadInputCase {
  const char* name;
  // Changes the sound board into the bad one.
  std::function<void(const BoardFolder&)> spoil;
  int status;
  // The texts of the report, or the status rows of a complete run, on the screen.
  std::function<void(ExpectedScreen&)> screen;
  // With status 0: the display files expected, from those of the sound board.
  std::function<Written(const Written&)> written;
  // With status 1: the line on standard error after "arealist: ", with {C} for the
  // host folder of drive C.
  std::string reason = "";
  // A report that pauses needs a key, typed before the start.
  RunMode mode = RunMode::kPlain;
};

// The line on standard error that `bad` expects on `folder`.
std::string expectedErrors(const BadInputCase& bad, const BoardFolder& folder) {
  if (bad.reason.empty()) {
    return "";
  }
  std::string line = bad.reason;
  const std::string mark = "{C}";
  for (std::size_t at; (at = line.find(mark)) != std::string::npos;) {
    line.replace(at, mark.size(), folder.driveC().string());
  }
  return "arealist: " + line + "\n";
}

void PrintTo(const BadInputCase& bad, std::ostream* out) {
  *out << bad.name;
}

// The screen rows up to a failure in the reading phase `phases` (1 to 3).
std::function<void(ExpectedScreen&)> readingFailure(int phases, const char* boardName,
                                                    std::string message, std::string badLine) {
  return [=](ExpectedScreen& screen) {
    screen.reading(boardName, phases)
        .at(12, 3, "ERROR! " + message)
        .at(14, 3, "BAD LINE: " + badLine);
  };
}

// A display file that cannot be written: the run-time report with its context only,
// since a number above 72 ends the run at once.
std::function<void(ExpectedScreen&)> writingFailure(const std::string& path) {
  return [=](ExpectedScreen& screen) {
    screen.reading("Test Board", 3).writing({path}).centred(20, "ERROR writing " + path);
  };
}

// An unexpected failure with a number below 70 while the first display file is
// written: context, traceback, the notice and its 5-second pause (cut short by a key).
std::function<void(ExpectedScreen&)> writingFailureWithTraceback(const std::string& path,
                                                                 const std::string& number) {
  return [=](ExpectedScreen& screen) {
    screen.reading("Test Board", 3)
        .writing({path})
        .centred(20, "ERROR writing " + path)
        .centred(21, " ++ TRACEBACK: " + number)
        .centred(22, ">>PLEASE WRITE DOWN THE ERROR INFORMATION<<")
        .centred(23, " Program will terminate in 5 seconds - or strike any key ");
  };
}

std::function<void(ExpectedScreen&)> completeRun() {
  return [](ExpectedScreen& screen) {
    screen.reading("Test Board", 3)
        .writing({kListPath, kColourListPath})
        .centred(15, "Output files are complete");
  };
}

const char* const kFormatError = "AREALIST.CFG contains a format error - check documentation";

// The display files of a board without any named conference: the group's block
// and nothing under it.
Written emptyGroupFiles(const Written& sound) {
  std::vector<std::string> plain = dosLines(sound.plain);
  std::vector<std::string> colour = dosLines(sound.colour);
  plain.resize(8);
  colour.resize(8);
  plain.push_back("");
  colour.push_back("");
  return {joined(plain), joined(colour)};
}

void replaceDirectory(const BoardFolder& folder, const char* name) {
  fs::remove(folder.board() / name);
  fs::create_directory(folder.board() / name);
}

const std::string kLongTitle(300, 'T');
const std::string kLongLine(100000, 'y');

const BadInputCase kCases[] = {
    {"ConfigurationFileIsADirectory",
     [](const BoardFolder& f) { replaceDirectory(f, "AREALIST.CFG"); }, 1,
     [](ExpectedScreen& screen) {
       screen.reading("Test Board", 2).centred(20, "ERROR reading AREALIST.CFG");
     },
     nullptr, "cannot read AREALIST.CFG ({C}/BBS/AREALIST.CFG): is a folder"},
    {"TopHeaderFileIsADirectory", [](const BoardFolder& f) { replaceDirectory(f, "AREALIST.TOP"); },
     1, writingFailure(kListPath), nullptr,
     "cannot read AREALIST.TOP ({C}/BBS/AREALIST.TOP): is a folder"},
    {"TopHeaderFileHasGone",
     [](const BoardFolder& f) {
       // Listed by the search for it, gone when it is opened.
       fs::create_symlink("no-such-file", f.board() / "AREALIST.TOP");
     },
     // Standard output is a file: nobody watches, so the 5-second notice is shown
     // and the run ends at once.
     1, writingFailureWithTraceback(kListPath, "53"), nullptr,
     "cannot read AREALIST.TOP ({C}/BBS/AREALIST.TOP): no such file"},
    {"GroupHeaderFileIsADirectory",
     [](const BoardFolder& f) {
       replaceDirectory(f, "AREALIST.H");
       f.write("AREALIST.CFG", configuration("GROUP=All Conferences /HEADER=H /INCLUDE=0-20"));
     },
     1, writingFailure(kListPath), nullptr,
     "cannot read AREALIST.H ({C}/BBS/AREALIST.H): is a folder"},
    {"DisplayFileIsADirectory",
     [](const BoardFolder& f) {
       f.write("AREALIST.CFG", "OUTFILE=C:\\BBS\\DISP\r\nGROUP=All /INCLUDE=0-20\r\n");
     },
     1, writingFailure("C:\\BBS\\DISP"), nullptr,
     "cannot write C:\\BBS\\DISP ({C}/BBS/DISP): is a folder"},
    {"EmptyConfigurationFile", [](const BoardFolder& f) { f.write("AREALIST.CFG", ""); }, 1,
     readingFailure(2, "Test Board", kFormatError, ""), nullptr,
     "AREALIST.CFG ({C}/BBS/AREALIST.CFG): no GROUP= line in the file"},
    {"EmptyBoardFile", [](const BoardFolder& f) { f.write("MAKEWILD.DAT", ""); }, 1,
     readingFailure(1, "", "Unable to determine maximum conference number.", ""), nullptr,
     // The missing bytes are blanks: 0x2020.
     "MAKEWILD.DAT ({C}/BBS/MAKEWILD.DAT): its highest conference number (bytes 803 and 804) "
     "is 8224, not one of 1 to 1000"},
    {"EmptyDescriptionFile", [](const BoardFolder& f) { f.write("CONFDESC.DAT", ""); }, 0,
     completeRun(), emptyGroupFiles},
    {"DescriptionFileOfOneByte", [](const BoardFolder& f) { f.write("CONFDESC.DAT", "\x0A"); }, 0,
     completeRun(), emptyGroupFiles},
    {"EmptyTopHeaderFile", [](const BoardFolder& f) { f.write("AREALIST.TOP", ""); }, 0,
     completeRun(),
     [](const Written& sound) {
       // The header takes the board name's place and adds no line.
       return Written{joined(dosLines(sound.plain), 3), joined(dosLines(sound.colour), 3)};
     }},
    {"ConfigurationFileOfControlBytes",
     [](const BoardFolder& f) {
       std::string bytes;
       for (int c = 0; c < 32; ++c) {
         bytes += static_cast<char>(c);
       }
       // LF and CR end lines and Ctrl-Z ends the file: the last line is 14 to 25.
       f.write("AREALIST.CFG", bytes);
     },
     1,
     readingFailure(2, "Test Board", kFormatError,
                    cp437ToUtf8("\x0E\x0F\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19")),
     nullptr,
     // Control bytes are written as \xNN, never sent to the terminal.
     "AREALIST.CFG:3: format error, no GROUP= line in the file: "
     "\\x0E\\x0F\\x10\\x11\\x12\\x13\\x14\\x15\\x16\\x17\\x18\\x19"},
    {"TitleOf300Characters",
     [](const BoardFolder& f) {
       f.write("AREALIST.CFG", configuration("GROUP=" + kLongTitle + " /INCLUDE=0-20"));
     },
     0, completeRun(),
     [](const Written& sound) {
       // Written whole, after the least indent of one blank.
       std::vector<std::string> plain = dosLines(sound.plain);
       std::vector<std::string> colour = dosLines(sound.colour);
       plain[5] = " " + kLongTitle;
       colour[5] = "@0E@ " + kLongTitle;
       return Written{joined(plain), joined(colour)};
     }},
    {"OutfileThroughAMissingDirectory",
     [](const BoardFolder& f) {
       f.write("AREALIST.CFG", "OUTFILE=C:\\NOWHERE\\LIST.TXT\r\nGROUP=All /INCLUDE=0-20\r\n");
     },
     1, writingFailure("C:\\NOWHERE\\LIST.TXT"), nullptr,
     "cannot write C:\\NOWHERE\\LIST.TXT ({C}/NOWHERE/LIST.TXT): no such folder"},
    {"OutfilePathWithANulByte",
     [](const BoardFolder& f) {
       // Refused as a bad file name, not cut short at the NUL (which would write A).
       f.write("AREALIST.CFG", "OUTFILE=C:\\BBS\\DISP\\A\0B.TXT\r\nGROUP=All /INCLUDE=0-20\r\n"s);
     },
     1, writingFailureWithTraceback("C:\\BBS\\DISP\\A B.TXT", "64"), nullptr,
     "cannot write C:\\BBS\\DISP\\A\\x00B.TXT: not a name the system takes",
     RunMode::kSmallTerminalWithKey},
    {"TopHeaderOf10Megabytes",
     [](const BoardFolder& f) { f.write("AREALIST.TOP", headerOf10Megabytes(true)); }, 0,
     completeRun(),
     [](const Written& sound) {
       return Written{headerOf10Megabytes(false) + joined(dosLines(sound.plain), 3),
                      headerOf10Megabytes(true) + joined(dosLines(sound.colour), 3)};
     }},
    {"GroupHeaderOf10Megabytes",
     [](const BoardFolder& f) {
       f.write("AREALIST.H", headerOf10Megabytes(true));
       f.write("AREALIST.CFG", configuration("GROUP=All Conferences /HEADER=H /INCLUDE=0-20"));
     },
     0, completeRun(),
     [](const Written& sound) {
       std::vector<std::string> plain = dosLines(sound.plain);
       std::vector<std::string> colour = dosLines(sound.colour);
       std::vector<std::string> head(plain.begin(), plain.begin() + 8);
       std::vector<std::string> colourHead(colour.begin(), colour.begin() + 8);
       return Written{joined(head) + headerOf10Megabytes(false) + joined(plain, 8),
                      joined(colourHead) + headerOf10Megabytes(true) + joined(colour, 8)};
     }},
};

class BadInputRun : public ::testing::TestWithParam<BadInputCase> {};

TEST_P(BadInputRun, ReportsOrWritesASoundResult) {
  const BadInputCase& bad = GetParam();
  BoardFolder folder;
  writeSoundBoard(folder);
  testing::fixture::writeFixtureFile(folder.display(), "LIST.TXT", kOldList);
  bad.spoil(folder);

  RunResult run = folder.run(bad.mode);
  ASSERT_LT(run.status, 124) << "the run crashed or hung";
  EXPECT_EQ(run.status, bad.status);
  EXPECT_EQ(run.errors, expectedErrors(bad, folder));
  ExpectedScreen screen;
  bad.screen(screen);
  EXPECT_TRUE(sameScreen(screen, run.screen));

  std::map<std::string, std::string> files = folder.displayFiles();
  if (bad.status != 0) {
    ASSERT_EQ(files.size(), 1u) << "a display file or a temporary file was left behind";
    EXPECT_EQ(files["LIST.TXT"], kOldList) << "the old display file was changed";
    EXPECT_FALSE(fs::exists(folder.driveC() / "NOWHERE"));
    return;
  }
  Written expected = bad.written(soundFiles());
  ASSERT_EQ(files.size(), 2u) << "a temporary file was left behind";
  EXPECT_TRUE(sameDisplayFile("LIST.TXT", expected.plain, files["LIST.TXT"]));
  EXPECT_TRUE(sameDisplayFile("LIST.BBS", expected.colour, files["LIST.BBS"]));
}

INSTANTIATE_TEST_SUITE_P(EachCase, BadInputRun, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<BadInputCase>& info) {
                           return info.param.name;
                         });

// A line longer than the longest a configuration can use (8,192 bytes) is a format
// error, whatever it holds, read no further than that; its first 8,192 bytes are
// shown from row 14 on, so they run past the frame, and the report above stays.
TEST(BadInputLongLine, ALineOf100000CharactersIsAFormatErrorShownByItsFirst8192) {
  // Without blanks, which the plain screen drops at the ends of its rows.
  std::string list;
  while (list.size() < 100000) {
    list += "12,";
  }
  const struct {
    const char* what;
    std::string line;
  } cases[] = {
      {"a group line without /INCLUDE=", "GROUP=All " + kLongLine},
      {"a comment", "; " + kLongLine},
      {"a group line with a long include list", "GROUP=All Conferences /INCLUDE=" + list},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BoardFolder folder;
    writeSoundBoard(folder);
    testing::fixture::writeFixtureFile(folder.display(), "LIST.TXT", kOldList);
    folder.write("AREALIST.CFG", c.line + "\r\n" + kSoundConfiguration);

    RunResult run = folder.run();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors,
              "arealist: AREALIST.CFG:1: format error, a line of more than 8192 bytes: " +
                  c.line.substr(0, 8192) + "\n");
    ExpectedScreen screen;
    readingFailure(2, "Test Board", kFormatError, "")(screen);
    std::string expectedTop = screen.text();
    expectedTop.resize(expectedTop.find("BAD LINE:"));
    EXPECT_TRUE(
        sameLines("screen", expectedTop, run.screen.substr(0, expectedTop.size()), "\n", false));
    std::string shown = run.screen.substr(std::min(expectedTop.size(), run.screen.size()));
    ASSERT_GE(shown.size(), 8192u);
    std::erase(shown, '\n');
    const std::string badLine = "BAD LINE: " + c.line.substr(0, 8192);
    EXPECT_EQ(shown.rfind(badLine, 0), 0u) << "the bad line is not shown by its start";
    EXPECT_NE(shown.substr(badLine.size(), 40), c.line.substr(8192, 40))
        << "more than 8,192 bytes of the bad line are shown";
    std::map<std::string, std::string> files = folder.displayFiles();
    EXPECT_EQ(files, (std::map<std::string, std::string>{{"LIST.TXT", kOldList}}));
  }
}

}  // namespace
}  // namespace arealist::e2e
