// Sequential text files: the configuration file and the header files are read line
// by line; a display file is written as texts with and without CR LF and put in
// place only once it is complete, through the host's replacement of the old file
// (written beside it, on the disk, then in its place, keeping what the host keeps of
// the old file), so a run that fails leaves the old file.
//
// A display file can be finished without being put in place at once: its bytes are
// then on their way to the disk while the next file is written, and it waits, with
// the others finished after it, to be put in place. The outputs finished are put in
// place in the order they were finished, and none after one that failed.
//
// Lines end at CR LF, a lone LF or a lone CR; a Ctrl-Z byte ends the file; bytes are
// kept as they are. An input is read through a buffer of its own, never loaded whole;
// a line may be read in pieces of bounded size, or whole. Names are DOS names,
// resolved as the file services resolve them. Every failure throws UnexpectedFailure
// with the ErrorNumber of the host's error (host_errors.h): a directory 75, no
// permission 70, a missing directory on the way 76, the file itself missing 53 (so a
// header file that was matched but has gone gives 53 without more ado), disk full
// 61, a device error 57, too many files 67.
//
// The ending calls closeAll: open inputs are closed, unfinished outputs abandoned.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace arealist {

class HostFileSystem;

// A piece of a line as it is read: its bytes, valid until the input is read again,
// and whether the line ends with it (its line end, if it has one, read as well).
struct LinePiece {
  std::string_view text;
  bool endsLine = false;
};

class TextInput {
 public:
  virtual ~TextInput() = default;
  virtual bool atEnd() = 0;
  // The next bytes of the line being read, at most `most` of them: at least one, or
  // the line's end. At the end of the file the piece is empty and ends the line. A
  // line of any length is read this way in pieces of bounded size.
  virtual LinePiece readPiece(std::size_t most) = 0;

  // The next line without its line end, however long it is.
  std::string readLine();
  // The next line without its line end into `line`, when it is at most `longest`
  // bytes long. A longer one is read no further than its first `longest` + 1 bytes,
  // which `line` then holds, and false is returned; the rest of it stays unread.
  bool readLine(std::string& line, std::size_t longest);
};

class TextOutput {
 public:
  virtual ~TextOutput() = default;
  virtual void write(std::string_view text) = 0;
  // The text followed by CR LF.
  virtual void writeLine(std::string_view text) = 0;
};

class TextFiles {
 public:
  explicit TextFiles(HostFileSystem& host);
  ~TextFiles();
  TextFiles(const TextFiles&) = delete;
  TextFiles& operator=(const TextFiles&) = delete;

  // Opens a file for line reading; it stays open until closeInput or closeAll.
  TextInput& openInput(const std::string& dosName);
  void closeInput(TextInput& input);

  // Names a file the run reads or may read: no output ever replaces it, whatever name
  // leads to it (another directory, a link, another drive, another case of its name).
  void keepUnwritten(const std::string& dosName);
  // Names a file the run may read that need not be there: kept unwritten as
  // keepUnwritten keeps a file, and no output is ever made under that name in that
  // file's folder, where a later run would read it.
  void keepNameUnwritten(const std::string& dosName);

  // Creates the display file (an existing one is replaced when the output is
  // committed, not before). Refused before anything is written: a name with a
  // character DOS refuses in a file name, as DOS refuses it (path not found, 76), and
  // a name that leads to a file or a name kept unwritten (access refused, 70).
  TextOutput& createOutput(const std::string& dosName);
  // Fails as createOutput would fail for `dosName`, but makes nothing: for a check that
  // leaves the disk as it is.
  void checkOutput(const std::string& dosName);
  // Flushes the output to the disk and puts it in place of the old file.
  void commitOutput(TextOutput& output);
  // Ends the writing of the output: its last bytes go to the host, which starts
  // putting them on the disk without waiting for them, and the output waits to be put
  // in place by commitFinished. It takes no more writes. A failure removes the new
  // file (the old one stays) and throws.
  void finishOutput(TextOutput& output);
  // The outputs finished and not yet put in place.
  std::size_t finishedOutputs() const;
  // Puts the output finished first of those waiting in place of its old file, its
  // bytes on the disk. When that fails, the outputs finished after it are abandoned
  // too (their old files stay), and the failure is thrown.
  void commitFinished();
  // Flushes to the disk each folder that an output was put in place in since the last
  // call, once, so that the renames survive a crash as the files' bytes do (a folder
  // the process may not read too: the host finds another way). A folder that cannot
  // be flushed is an UnexpectedFailure of that folder, with its host path, named by
  // a display file put in place in it; every output is then already the new file.
  void flushFolders();

  // Abandons the outputs still being written, not those finished (each new file is
  // removed, the old one stays). Throws nothing.
  void abandonUnfinished() noexcept;
  // Closes every open input and abandons every uncommitted output, finished or not
  // (its new file is removed, the old one stays). Reports nothing and throws nothing.
  void closeAll() noexcept;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace arealist
