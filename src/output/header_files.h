// The operator's header files (AREALIST.TOP, AREALIST.RIP, AREALIST.<letter>) as the
// display files copy them: looked up in the current directory, read line by line
// and written with CR LF, their colour codes stripped in plain files.
//
// Every display file of a run copies the same header files, so a header file is
// looked up and read once per run and its lines are kept, in both forms, for the
// files after. The memory kept is bounded: a header file whose lines would take the
// kept bytes past kKeptBytes is not kept, and is looked up and read again for every
// file that copies it. A header file that is not found is looked up again by the
// next file, since the look-up may have met a directory that was not there for a
// moment.
//
// The driver owns one HeaderFiles per run; the writer asks it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "fileio/file_services.h"
#include "fileio/text_files.h"

namespace arealist {

class HeaderFiles {
 public:
  // The most bytes of header lines kept for the run, both forms counted.
  static constexpr std::size_t kKeptBytes = 64 * 1024;

  // Whether header file `name` is there: kept, or found by `services`.
  bool exists(FileServices& services, const std::string& name);

  // Writes the lines of header file `name`, found to exist, to `out`, each followed
  // by CR LF and without its colour codes unless `colourMode`. A file that cannot be
  // read is an UnexpectedFailure, as the text files report it.
  void copy(TextFiles& textFiles, TextOutput& out, const std::string& name, bool colourMode);

 private:
  struct Kept {
    std::string name;
    std::string colour;  // the lines as read, each with CR LF
    std::string plain;   // the same without their colour codes
  };
  const Kept* kept(const std::string& name) const;

  std::vector<Kept> kept_;
  std::size_t keptBytes_ = 0;
};

// Removes the four-character colour codes "@XX@" of a header line, as far as they
// follow one another from its first "@": the search restarts from the start after
// each removal and stops for the line at the first "@" that opens no code.
std::string stripColourCodes(std::string line);

// The same for a line that comes in pieces of any size: the bytes of each piece that
// are settled are appended to `kept`; an "@" near a piece's end and the bytes after
// it are held back until the next piece, or the line's end, tells whether they open
// a code. Never more than three bytes are held.
class ColourCodeStripper {
 public:
  void add(std::string_view piece, std::string& kept);
  // The line has ended: what was held back is appended, and the next line starts afresh.
  void endLine(std::string& kept);

 private:
  std::string held_;
  // An "@" that opens no code was met: the rest of the line is kept as it is.
  bool stopped_ = false;
};

}  // namespace arealist
