// Writes the seed corpus of every fuzz target, made with the board fixture builder:
//
//   make_seeds CORPUS-DIRECTORY
//
// Each target's seeds go to CORPUS-DIRECTORY/<target>/seed-<name>; other files there
// (the reproducers of crashes once found) are left alone. Exit status 0 when every
// seed was written, 2 on a usage error, 1 when a file could not be written.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_board.h"
#include "testing/board_fixture.h"

namespace {

using namespace arealist::testing::fixture;
using Seeds = std::vector<std::pair<std::string, std::string>>;

// The configuration of the worked example of the documentation.
const std::string kWorkedExample =
    "Conference lists for the board\r\n"
    "OUTFILE=C:\\WILDCAT\\DISP\\CONFLIST.BBS /COLOR /CLS\r\n"
    "OUTFILE=c:\\wildcat\\disp\\conflist.txt\r\n"
    "OUTFILE=C:\\WILDCAT\\DISP\\CONFLIST.RIP /COLOR\r\n"
    "GROUP=Local Conferences /HEADER=L /INCLUDE=0-9, 15\r\n"
    "GROUP=Programming /SORT /INCLUDE=20-35,40,42\r\n"
    "group=Echo Areas /INCLUDE=100-250 /sort\r\n";

// A board's configuration: display files in C:\WC30 and C:\WC30\DISP.
const std::string kBoardConfig =
    "; the board's lists\r\n"
    "OUTFILE=C:\\WC30\\CONFLIST.BBS /COLOR /CLS\r\n"
    "OUTFILE=C:\\WC30\\DISP\\CONFLIST.TXT\r\n"
    "OUTFILE=C:\\WC30\\DISP\\CONFLIST.RIP /COLOR\r\n"
    "GROUP=Local Conferences /HEADER=L /INCLUDE=0-9\r\n"
    "GROUP=Programming /SORT /INCLUDE=10-19, 25\r\n"
    "GROUP=Everything /INCLUDE=0-1000\r\n";

std::string lines(const std::vector<std::string>& texts, const std::string& end = "\r\n") {
  std::string bytes;
  for (const std::string& text : texts) {
    bytes += text + end;
  }
  return bytes;
}

std::string repeated(const std::string& line, int count) {
  std::string bytes;
  for (int i = 1; i <= count; ++i) {
    bytes += line + std::to_string(i) + "\r\n";
  }
  return bytes;
}

Seeds configFileSeeds() {
  return {
      {"worked-example", kWorkedExample},
      {"board", kBoardConfig},
      {"include-lists",
       lines({"OUTFILE=C:\\LIST.BBS", "GROUP=A /INCLUDE=5,1000", "GROUP=B /INCLUDE=995-1005",
              "GROUP=C /INCLUDE=1 - 5 , 7", "GROUP=D /INCLUDE=5,,7", "GROUP=E /INCLUDE=,5",
              "GROUP=F /INCLUDE=10000", "GROUP=G /INCLUDE=9-3,5", "GROUP=H /INCLUDE=1-5,",
              "GROUP=I /INCLUDE=", "GROUP=J /INCLUDE=7-32767,2"})},
      {"headers", lines({"outfile=c:\\list.bbs", "GROUP=One /HEADER=a /INCLUDE=1",
                         "GROUP=Two /HEADER=1 /INCLUDE=2", "GROUP=Three /HEADER= X /INCLUDE=3",
                         "GROUP=/INCLUDE=4 /SORT /HEADER=Z"})},
      {"bad-include", lines({"OUTFILE=C:\\LIST.BBS", "GROUP=Bad /INCLUDE=1-5-9"})},
      {"bad-number", lines({"OUTFILE=C:\\LIST.BBS", "GROUP=Bad /INCLUDE=1000,5"})},
      {"leading-dash", lines({"OUTFILE=C:\\LIST.BBS", "GROUP=Bad /INCLUDE=1,-5"})},
      {"header-at-end", lines({"OUTFILE=C:\\LIST.BBS", "GROUP=Cut /INCLUDE=1 /HEADER="})},
      {"bad-path", lines({"OUTFILE=D:LIST.BBS", "GROUP=A /INCLUDE=1"})},
      {"no-group", lines({"OUTFILE=C:\\A B C", " OUTFILE=C:\\LIST.BBS"})},
      {"eleven-outputs", repeated("OUTFILE=C:\\LIST.", 11) + "GROUP=A /INCLUDE=1\r\n"},
      {"twenty-six-groups", repeated("GROUP=Group /INCLUDE=", 26) + "OUTFILE=C:\\LOST.BBS\r\n"},
      {"line-ends", "OUTFILE=C:\\LF.BBS\nGROUP=CR /INCLUDE=1\rGROUP=Z /INCLUDE=2\x1AGROUP=after"},
      {"empty", ""},
  };
}

Seeds boardConfigSeeds() {
  BoardConfigFile longName("The Longest Board Name Allowed", 1000);
  BoardConfigFile lengthOver("Length byte over the name", 12);
  lengthOver.nameLength = 200;
  BoardConfigFile cut("Cut Short", 10);
  cut.size = 804;
  BoardConfigFile padded("Padded", 250);
  padded.size = 1024;
  padded.filler = '\xFF';
  return {
      {"board", boardConfigBytes(BoardConfigFile("Harbour Lights BBS", 250))},
      {"longest-name", boardConfigBytes(longName)},
      {"length-over-name", boardConfigBytes(lengthOver)},
      {"highest-0", boardConfigBytes(BoardConfigFile("No Conferences", 0))},
      {"highest-1001", boardConfigBytes(BoardConfigFile("Too Many", 1001))},
      {"highest-65535", boardConfigBytes(BoardConfigFile("Negative", 65535))},
      {"cut-short", boardConfigBytes(cut)},
      {"padded", boardConfigBytes(padded)},
      {"empty", ""},
  };
}

// The highest conference number as the target's two leading bytes, then the file.
std::string descriptionInput(int highest, const ConferenceDescFile& file) {
  std::string bytes;
  bytes += static_cast<char>((highest - 1) & 0xFF);
  bytes += static_cast<char>((highest - 1) >> 8);
  return bytes + conferenceDescBytes(file);
}

Seeds confDescSeeds() {
  ConferenceDescFile named;
  named.records = {{"Main Board"},
                   {},
                   {"Name of more than 25 chars ok"},
                   {"Length over", 40},
                   {"\x01\xFF control bytes"},
                   {"Zero length", 0},
                   {"Trailing"}};
  ConferenceDescFile cut = ConferenceDescFile::numbered(5);
  cut.size = 4 * kRecordSize + 10;
  ConferenceDescFile full = ConferenceDescFile::numbered(1001);
  return {
      {"numbered", descriptionInput(5, ConferenceDescFile::numbered(6))},
      {"names", descriptionInput(10, named)},
      {"cut-record", descriptionInput(4, cut)},
      {"fewer-records", descriptionInput(20, ConferenceDescFile::numbered(3))},
      {"conference-1000", descriptionInput(1000, full)},
  };
}

Seeds headerFileSeeds() {
  const std::string top =
      "@0F@       Welcome to @0E@Harbour Lights BBS@0F@ - the conferences of the board\r\n"
      "@07@        Join a conference with @0B@J@07@ and its number at the main menu.\r\n";
  return {
      {"colour-top", std::string(1, '\x01') + top},
      {"plain-top", std::string(1, '\x00') + top},
      {"plain-cls", std::string(1, '\x02') + "@CLS@@0B@@0C@Codes in a row\r\n@@0B@ and @X@\r\n"},
      {"rip-header", std::string(1, '\x0D') + "!|1K|w0000271Q2K\r\n@0B@RIP header\r\n"},
      {"line-ends", std::string(1, '\x05') + "lone LF\nlone CR\rCR LF\r\n\r\nafter\x1A hidden"},
      {"long-line", std::string(1, '\x00') + std::string(300, '@') + "\r\n"},
      {"empty", std::string(1, '\x01')},
  };
}

Seeds boardRunSeeds() {
  const std::string board = boardConfigBytes(BoardConfigFile("Test Board", 30));
  const std::string descriptions = conferenceDescBytes(ConferenceDescFile::numbered(31));
  const std::string header = "@0E@ The conferences of @0F@Test Board\r\n";
  using arealist::fuzz::joinParts;
  return {
      {"board", joinParts({kBoardConfig, board, descriptions, "L", header})},
      {"top-header", joinParts({kBoardConfig, board, descriptions, "TOP", header})},
      {"rip-header", joinParts({kBoardConfig, board, descriptions, "RIP", header})},
      {"no-header", joinParts({kBoardConfig, board, descriptions})},
      {"format-error", joinParts({"GROUP=Bad /INCLUDE=1-5-9\r\n", board, descriptions})},
      {"highest-0",
       joinParts({kBoardConfig, boardConfigBytes(BoardConfigFile("Zero", 0)), descriptions})},
      {"header-at-end", joinParts({"OUTFILE=C:\\WC30\\LIST.BBS\r\nGROUP=A /INCLUDE=1 /HEADER=\r\n",
                                   board, descriptions})},
      {"missing-directory",
       joinParts({"OUTFILE=C:\\NOWHERE\\LIST.BBS\r\nGROUP=A /INCLUDE=1\r\n", board, descriptions})},
      {"empty-files", joinParts({"", "", ""})},
      {"config-only", kBoardConfig},
      // Every conference named and listed: conference 1000, and more lines than the
      // working elements of the store hold.
      {"full-board",
       joinParts({"OUTFILE=C:\\WC30\\DISP\\ALL.RIP /COLOR\r\nGROUP=All /SORT /INCLUDE=0-1000\r\n",
                  boardConfigBytes(BoardConfigFile("Full Board", 1000)),
                  conferenceDescBytes(ConferenceDescFile::numbered(1001))})},
      {"no-descriptions", joinParts({kBoardConfig, board})},
  };
}

// The control bytes of a whole-run input: the call to fail (65535: none), the error
// (its number less one, modulo the host errors) and whether every later call fails.
std::string faultControl(unsigned call, unsigned error, bool andLater) {
  return {static_cast<char>(call & 0xFF), static_cast<char>(call >> 8), static_cast<char>(error),
          static_cast<char>(andLater ? 1 : 0)};
}
const std::string kNoFault = faultControl(0xFFFF, 0, false);

// Display files of every kind, colour and plain, ordinary and RIP, with and without a
// clear-screen code, and groups with header files.
const std::string kEveryKindConfig =
    "OUTFILE=C:\\WC30\\CONFLIST.BBS /COLOR /CLS\r\n"
    "OUTFILE=C:\\WC30\\DISP\\CONFLIST.TXT\r\n"
    "OUTFILE=C:\\WC30\\DISP\\CONFLIST.RIP /COLOR\r\n"
    "OUTFILE=C:\\WC30\\DISP\\PLAIN.RIP /CLS\r\n"
    "GROUP=Local Conferences /HEADER=L /INCLUDE=0-9\r\n"
    "GROUP=Programming /SORT /HEADER=P /INCLUDE=10-19, 25\r\n"
    "GROUP=Everything /SORT /HEADER=Z /INCLUDE=0-1000\r\n";

// Every header file a run may read: the top headers and one for each letter.
std::vector<arealist::fuzz::HeaderFile> everyHeaderFile() {
  std::vector<arealist::fuzz::HeaderFile> headers = {
      {"TOP",
       "@0F@ Welcome to @0E@Test Board@0F@, the conferences:\r\n@07@ J and a number joins.\r\n"},
      {"RIP", "!|1K|w0000271Q2K\r\n@0B@The RIP conferences\r\n"}};
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    headers.push_back({std::string(1, letter),
                       std::string("@0E@Group header ") + letter + "\r\n@0B@ and @X@ a line\n"});
  }
  return headers;
}

// A board of 31 conferences with kEveryKindConfig and every header file.
arealist::fuzz::BoardFiles everyKindBoard() {
  arealist::fuzz::BoardFiles board;
  board.config = kEveryKindConfig;
  board.boardConfig = boardConfigBytes(BoardConfigFile("Test Board", 30));
  board.descriptions = conferenceDescBytes(ConferenceDescFile::numbered(31));
  board.headers = everyHeaderFile();
  return board;
}

Seeds wholeRunSeeds() {
  using arealist::fuzz::BoardFiles;
  using arealist::fuzz::wholeBoardInput;
  const BoardFiles board = everyKindBoard();
  BoardFiles noTop = board;
  std::erase_if(noTop.headers,
                [](const auto& h) { return h.extension == "TOP" || h.extension == "RIP"; });
  BoardFiles full = board;
  full.boardConfig = boardConfigBytes(BoardConfigFile("Full Board", 1000));
  full.descriptions = conferenceDescBytes(ConferenceDescFile::numbered(1001));
  BoardFiles failing = board;
  failing.config =
      "OUTFILE=C:\\WC30\\DISP\\ONE.BBS /COLOR\r\n"
      "OUTFILE=C:\\WC30\\DISP\\TWO.BBS\r\n"
      "OUTFILE=C:\\WC30\\NOWHERE\\THREE.BBS\r\n"
      "GROUP=All /HEADER=A /INCLUDE=0-30\r\n";
  return {
      {"every-header", kNoFault + wholeBoardInput(board)},
      {"no-top-header", kNoFault + wholeBoardInput(noTop)},
      {"full-board", kNoFault + wholeBoardInput(full)},
      {"missing-folder", kNoFault + wholeBoardInput(failing)},
      // I/O error, disk full and access refused (15, 14, 6 less one).
      {"fault-one-call", faultControl(60, 14, false) + wholeBoardInput(board)},
      {"fault-from-call", faultControl(90, 13, true) + wholeBoardInput(board)},
      {"fault-in-failing-run", faultControl(40, 5, false) + wholeBoardInput(failing)},
  };
}

// A check-and-run input: the board's conditions (check_agree_fuzz.cpp), a file
// chosen by its place among the board's paths in byte order (0: none), the kind of
// call that fails on it and the error (its number less one).
std::string conditions(unsigned bits, unsigned path = 0, unsigned call = 0, unsigned error = 0) {
  return {static_cast<char>(bits), static_cast<char>(path), static_cast<char>(call),
          static_cast<char>(error)};
}

Seeds checkAgreeSeeds() {
  using arealist::fuzz::BoardFiles;
  using arealist::fuzz::wholeBoardInput;
  const BoardFiles board = everyKindBoard();
  BoardFiles warned = board;
  warned.config =
      "OUTFILE=C:\\WC30\\DISP\\LIST.BBS /COLOUR\r\n"
      "OUTFILE=c:\\wc30\\disp\\list.bbs\r\n"
      "GROUP=Nothing /HEADER=Q /INCLUDE=500-600\r\n";
  const std::string input = wholeBoardInput(board);
  Seeds seeds = {
      {"clean", conditions(0) + input},
      {"warned", conditions(0) + wholeBoardInput(warned)},
      {"read-only-target", conditions(1) + input},
      {"folder-takes-no-file", conditions(2) + input},
      {"no-display-folder", conditions(4) + input},
      {"folder-as-target", conditions(8) + input},
      {"board-folder-takes-no-file", conditions(16) + input},
      {"headers-unreadable", conditions(32) + input},
      {"board-unreadable", conditions(64) + input},
      {"descriptions-unreadable", conditions(128) + input},
      // The first paths of the board: /, /bbs, /bbs/WC30, then its files in byte
      // order (AREALIST.A ...).
      {"folder-not-listed", conditions(0, 3, 1, 5) + input},
      {"header-not-opened", conditions(0, 4, 2, 14) + input},
  };
  return seeds;
}

// The display files a run writes on everyKindBoard, as a caller's terminal shows them
// (bit 4), as plain text, as pages, and RIP files without their marks; then files of
// the codes, line ends and bytes that mean something.
Seeds viewSeeds() {
  arealist::testing::FakeFileSystem files;
  arealist::fuzz::addBoard(files, everyKindBoard());
  arealist::fuzz::runProgramOn(files);
  auto shown = [&](unsigned control, const std::string& path) {
    return std::string(1, static_cast<char>(control)) + files.contents(path).value();
  };
  std::string everyByte;
  for (int b = 1; b < 256; ++b) {
    everyByte += static_cast<char>(b);
  }
  const char kOrdinary = '\x10';  // an ordinary file on a terminal
  const char kRip = '\x11';       // a RIP file on a terminal
  return {
      {"colour-list", shown(0x90, "/bbs/WC30/CONFLIST.BBS")},
      {"plain-list", shown(0x82, "/bbs/WC30/DISP/CONFLIST.TXT")},
      {"colour-rip-page", shown(0x05, "/bbs/WC30/DISP/CONFLIST.RIP")},
      {"plain-rip", shown(0x31, "/bbs/WC30/DISP/PLAIN.RIP")},
      {"codes", kOrdinary + std::string("@0B@blue @F0@blink @0b@lower @0G@ @@0E@@ @CLS@cleared "
                                        "@07@\r\n@1F@@CLS@\fafter a form feed\r\n")},
      {"line-ends", kOrdinary + std::string("lone LF\nlone CR\rCR LF\r\n\r\n\f\f@CLS@\r\n")},
      {"rip-marks", kRip + std::string("\x12"
                                       "3007Seven - # 007\x12 \x12"
                                       "31000Thousand - #1000"
                                       "\x12\r\n\x12"
                                       "3100"
                                       "0 starts - # 100\x12\x12"
                                       "3x\r\n")},
      {"markup", std::string(1, '\x04') + "<script>&amp;\"quoted\" 'single' </pre>\r\n"},
      {"every-byte", std::string(1, '\x04') + everyByte},
      {"nul", std::string(1, '\x90') + std::string("before\0after", 12)},
      {"usage-error", std::string(1, '\x06') + "text"},
      {"second-file-unreadable", std::string(1, '\x50') + "text"},
      {"empty", std::string(1, kOrdinary)},
  };
}

// A run on the disk: the fault control with the target's conditions in the fourth
// byte (posix_run_fuzz.cpp): bit 1 listings kept, bit 2 a killed run's new file in
// the display folder, bit 3 the older list read-only.
Seeds posixRunSeeds() {
  using arealist::fuzz::wholeBoardInput;
  const std::string input = wholeBoardInput(everyKindBoard());
  arealist::fuzz::BoardFiles failing = everyKindBoard();
  failing.config =
      "OUTFILE=C:\\WC30\\DISP\\ONE.BBS /COLOR\r\n"
      "OUTFILE=D:\\OTHER\\TWO.BBS\r\n"
      "GROUP=All /HEADER=A /INCLUDE=0-30\r\n";
  auto control = [](unsigned call, unsigned error, unsigned bits) {
    return std::string{static_cast<char>(call & 0xFF), static_cast<char>(call >> 8),
                       static_cast<char>(error), static_cast<char>(bits)};
  };
  return {
      {"every-header", control(0xFFFF, 0, 0) + input},
      {"listings-kept", control(0xFFFF, 0, 2) + input},
      {"killed-run-left-a-file", control(0xFFFF, 0, 4) + input},
      {"read-only-list", control(0xFFFF, 0, 8) + input},
      {"other-drive", control(0xFFFF, 0, 0) + wholeBoardInput(failing)},
      {"fault-one-call", control(60, 14, 4) + input},
      {"fault-from-call", control(90, 13, 1) + input},
  };
}

void writeSeeds(const std::filesystem::path& corpus, const std::string& target,
                const Seeds& seeds) {
  const std::filesystem::path directory = corpus / target;
  std::filesystem::create_directories(directory);
  for (const auto& [name, bytes] : seeds) {
    writeFixtureFile(directory, "seed-" + name, bytes);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: make_seeds CORPUS-DIRECTORY\n", stderr);
    return 2;
  }
  try {
    const std::filesystem::path corpus = argv[1];
    writeSeeds(corpus, "config_file", configFileSeeds());
    writeSeeds(corpus, "board_config", boardConfigSeeds());
    writeSeeds(corpus, "conf_desc", confDescSeeds());
    writeSeeds(corpus, "header_file", headerFileSeeds());
    writeSeeds(corpus, "board_run", boardRunSeeds());
    writeSeeds(corpus, "whole_run", wholeRunSeeds());
    writeSeeds(corpus, "check_agree", checkAgreeSeeds());
    writeSeeds(corpus, "view", viewSeeds());
    writeSeeds(corpus, "posix_run", posixRunSeeds());
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "make_seeds: %s\n", failure.what());
    return 1;
  }
  return 0;
}
