// Header files as the display file writer copies them: the fuzzer's bytes are the
// top header and the header of a group, written into display files in colour and
// plain, ordinary and RIP, on a small good board. Every line of the bytes also goes
// through stripColourCodes, whose result must be final: stripping it once more
// changes nothing, it is never longer than the line, it is what the rule's own
// search-and-remove loop gives, and stripping the line in small pieces gives the same.
//
// The first byte chooses the display file's options (bit 0 colour, bit 1 the
// clear-screen code, bit 2 the RIP variant, bit 3 the header as AREALIST.RIP); the
// rest is the header file.
#include <string>
#include <string_view>

#include "fuzz_board.h"
#include "fuzz_target.h"
#include "output/display_files.h"
#include "testing/board_fixture.h"

namespace {

using arealist::fuzz::require;

// The removal of colour codes as the writer's rule words it: find the first "@";
// when the next "@" is three characters on, remove the four and search again from
// the start of the line; otherwise stop.
std::string strippedByTheRule(std::string line) {
  for (;;) {
    std::size_t p = line.find('@');
    if (p == std::string::npos || line.find('@', p + 1) != p + 3) {
      return line;
    }
    line.erase(p, 4);
  }
}

// Each line of `bytes`, split at CR LF, a lone LF and a lone CR.
void checkColourCodeStripping(std::string_view bytes) {
  std::size_t start = 0;
  while (start <= bytes.size()) {
    std::size_t end = bytes.find_first_of("\r\n", start);
    std::string line(bytes.substr(start, end == std::string_view::npos ? end : end - start));
    std::string stripped = arealist::stripColourCodes(line);
    require(stripped == strippedByTheRule(line), "colour codes are removed as the rule says");
    require(stripped.size() <= line.size(), "stripping colour codes never lengthens a line");
    require(arealist::stripColourCodes(stripped) == stripped,
            "a line stripped of its colour codes has none left to strip");
    // In pieces of 1 to 5 bytes, as a long line comes from the header file.
    const std::size_t pieceSize = 1 + line.size() % 5;
    std::string pieced;
    arealist::ColourCodeStripper stripper;
    for (std::size_t at = 0; at < line.size(); at += pieceSize) {
      stripper.add(std::string_view(line).substr(at, pieceSize), pieced);
    }
    stripper.endLine(pieced);
    require(pieced == stripped, "a line stripped in pieces is the line stripped whole");
    if (end == std::string_view::npos) {
      break;
    }
    start = end + (bytes.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
}

std::string configFor(unsigned char options) {
  std::string outfile =
      (options & 4) != 0 ? "C:\\WC30\\DISP\\CONFLIST.RIP" : "C:\\WC30\\CONFLIST.BBS";
  if ((options & 1) != 0) {
    outfile += " /COLOR";
  }
  if ((options & 2) != 0) {
    outfile += " /CLS";
  }
  return "OUTFILE=" + outfile +
         "\r\n"
         "GROUP=Local Conferences /HEADER=H /INCLUDE=0-4\r\n"
         "GROUP=Echo Areas /SORT /HEADER=H /INCLUDE=5-9\r\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const unsigned char options = data[0];
  std::string_view header(reinterpret_cast<const char*>(data) + 1, size - 1);
  checkColourCodeStripping(header);

  namespace fixture = arealist::testing::fixture;
  arealist::fuzz::BoardFiles board;
  board.config = configFor(options);
  board.boardConfig = fixture::boardConfigBytes(fixture::BoardConfigFile("Fuzz Board", 9));
  board.descriptions = fixture::conferenceDescBytes(fixture::ConferenceDescFile::numbered(10));
  // The header as the top header, then as group H's.
  for (const char* extension : {(options & 8) != 0 ? "RIP" : "TOP", "H"}) {
    board.headers = {{extension, std::string(header)}};
    arealist::fuzz::runBoard(board);
  }
  return 0;
}
