// Rules on the bytes of the display files of one run, which every run on every board
// keeps, for the fuzz targets that run whole boards:
//
// - colour and plain: a colour file with the colour codes of each of its lines removed
//   (as the writer removes them from a header line for a plain file) is the plain file
//   of the same kind (both RIP or neither), line for line; a clear-screen code first
//   is "@CLS@" in colour and a form feed in plain. This holds only where every "@" of
//   the colour file outside its header lines is one of the writer's own codes: a board
//   name or a conference name that holds an "@" stops the removal early in its line.
// - RIP and ordinary: the lines after the top header of a RIP file are those of the
//   ordinary file of the same colour mode once each entry's RIP field is taken out
//   (DC2, "3", the conference's digits, and the DC2 that closes the entry, with the
//   blank that the second entry of a row has in its place), and the digits of each
//   field are the number that its entry shows. This holds only where no DC2, CR or LF
//   comes from a conference name and no DC2 from a group's title or header file.
//
// A broken rule aborts (require).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace arealist::fuzz {

struct WrittenDisplayFile {
  std::string bytes;
  bool colour = false;
  bool clearScreen = false;
  bool rip = false;
  // The lines of its top header: those of the header file it begins with, or the
  // three of the board name's frame.
  std::size_t topLines = 0;
};

// How many lines the writer copies from a header file of `bytes`: lines end at CR LF,
// a lone CR or a lone LF, a Ctrl-Z ends the file, and a last line without an end is a
// line.
std::size_t headerLineCount(std::string_view bytes);

void requireColourIsPlainWithCodes(const WrittenDisplayFile& colour,
                                   const WrittenDisplayFile& plain);
void requireRipEntriesAreTheOrdinaryOnes(const WrittenDisplayFile& rip,
                                         const WrittenDisplayFile& ordinary);

}  // namespace arealist::fuzz
