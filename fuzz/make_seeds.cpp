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
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "make_seeds: %s\n", failure.what());
    return 1;
  }
  return 0;
}
