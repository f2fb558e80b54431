#include "fileio/text_files.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/failures.h"
#include "base/text.h"
#include "fileio/dos_names.h"
#include "host/file_system.h"
#include "host/host_errors.h"
#include "host/host_paths.h"

namespace arealist {
namespace {

constexpr char kCtrlZ = 26;
constexpr std::size_t kReadChunk = 64 * 1024;
constexpr std::size_t kWriteChunk = 32 * 1024;

// A file by the DOS name the run gave and the host path it stands for.
struct FileNames {
  std::string dosName;
  std::string hostPath;
};

// The failure of `operation` on the file, with the file and the system's reason.
[[noreturn]] void fail(HostError error, const char* operation, const FileNames& file) {
  throw UnexpectedFailure(errorNumberOf(error),
                          FileFailure{operation, file.dosName, file.hostPath, reasonOf(error), {}});
}

constexpr const char* kRead = "read";
constexpr const char* kWrite = "write";
// What a failed flush of a folder leaves behind.
constexpr const char* kFolderNotFlushed =
    "the display files are already the new ones, but a crash before the system writes the "
    "folder to the disk may bring the old ones back";

// A file read line by line through a buffer of its own: the file is never loaded
// whole, and a line of any length is handed out in pieces of what the buffer holds.
class InputFile : public TextInput {
 public:
  InputFile(HostFileSystem& host, FileHandle handle, FileNames names)
      : host_(host), handle_(handle), names_(std::move(names)) {}

  bool atEnd() override { return !fill() || chunk_[position_] == kCtrlZ; }

  LinePiece readPiece(std::size_t most) override {
    if (!fill()) {
      return {{}, true};
    }
    // The run of bytes up to the next CR, LF or Ctrl-Z, as far as the buffer and
    // `most` reach.
    const char* data = chunk_.get();
    std::size_t stop =
        std::min({next(nextLf_, '\n'), next(nextCr_, '\r'), next(nextCtrlZ_, kCtrlZ)});
    std::size_t end = stop - position_ > most ? position_ + most : stop;
    LinePiece piece{std::string_view(data + position_, end - position_), false};
    position_ = end;
    if (end < stop || end == filled_) {
      // The line goes on, or may: the next piece tells.
      return piece;
    }
    piece.endsLine = true;
    char c = data[position_];
    if (c == kCtrlZ) {
      // The Ctrl-Z stays unread: the file ends here.
      return piece;
    }
    ++position_;
    // A CR ends the line with the LF that may follow it, in this buffer or the next.
    skipLf_ = c == '\r';
    return piece;
  }

  const FileNames& names() const { return names_; }

  // Closes the host handle; the error of the close, kNone when none.
  HostError close() {
    if (!handle_.has_value()) {
      return HostError::kNone;
    }
    HostResult closed = host_.close(*handle_);
    handle_.reset();
    return closed.error;
  }

 private:
  // The index of the next `c` from the position on (the buffer's size when there is
  // none), found once per occurrence and kept in `cache`.
  std::size_t next(std::size_t& cache, char c) {
    if (cache < position_ || cache == kUnknown) {
      const void* found = std::memchr(chunk_.get() + position_, c, filled_ - position_);
      cache = found == nullptr
                  ? filled_
                  : static_cast<std::size_t>(static_cast<const char*>(found) - chunk_.get());
    }
    return cache;
  }

  // Makes sure an unread byte is in the buffer, past the LF of a CR LF; false at the
  // end of the file.
  bool fill() {
    for (;;) {
      if (position_ < filled_) {
        if (!skipLf_) {
          return true;
        }
        skipLf_ = false;
        if (chunk_[position_] != '\n') {
          return true;
        }
        ++position_;
        continue;
      }
      if (ended_ || !handle_.has_value()) {
        return false;
      }
      readChunk();
    }
  }

  void readChunk() {
    if (!chunk_) {
      // Left uninitialised: only the bytes read are ever looked at.
      chunk_ = std::make_unique_for_overwrite<char[]>(kReadChunk);
    }
    filled_ = 0;
    position_ = 0;
    HostValue<std::size_t> got = host_.read(*handle_, chunk_.get(), kReadChunk);
    if (!got.ok()) {
      position_ = 0;
      fail(got.error, kRead, names_);
    }
    filled_ = got.value;
    nextLf_ = nextCr_ = nextCtrlZ_ = kUnknown;
    ended_ = got.value == 0;
  }

  HostFileSystem& host_;
  std::optional<FileHandle> handle_;
  FileNames names_;
  std::unique_ptr<char[]> chunk_;
  std::size_t filled_ = 0;
  std::size_t position_ = 0;
  static constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);
  std::size_t nextLf_ = kUnknown;
  std::size_t nextCr_ = kUnknown;
  std::size_t nextCtrlZ_ = kUnknown;
  bool skipLf_ = false;
  bool ended_ = false;
};

// A display file being written: its bytes go to the host's replacement of the
// target; finish() ends the writing and starts the bytes on their way to the disk,
// and putInPlace() puts them in the target's place.
class OutputFile : public TextOutput {
 public:
  OutputFile(HostFileSystem& host, FileHandle handle, FileNames names)
      : host_(host), handle_(handle), names_(std::move(names)) {}

  void write(std::string_view text) override {
    usable();
    // The buffer is filled up to kWriteChunk and written whole, so it never grows
    // past that size; it is given back when the file is committed or abandoned.
    pending_.reserve(kWriteChunk);
    while (pending_.size() + text.size() >= kWriteChunk) {
      std::size_t room = kWriteChunk - pending_.size();
      pending_.append(text.substr(0, room));
      text.remove_prefix(room);
      flush();
    }
    pending_.append(text);
  }

  void writeLine(std::string_view text) override {
    write(text);
    write("\r\n");
  }

  // Writes what is left in the buffer and ends the writing; the host starts the
  // bytes on their way to the disk. A failure abandons the output.
  void finish() {
    usable();
    flush();
    std::string().swap(pending_);
    finished_ = true;
    HostResult started = host_.finishReplacement(handle_);
    if (!started.ok()) {
      abandon();
      fail(started.error, kWrite, names_);
    }
  }

  // Puts the finished output in place of the old file, its bytes on the disk.
  void putInPlace() {
    if (!finished_ || done_) {
      throw UnexpectedFailure(kErrorMisuse, "display file not finished");
    }
    done_ = true;
    HostResult committed = host_.commitReplacement(handle_);
    if (!committed.ok()) {
      fail(committed.error, kWrite, names_);
    }
  }

  bool finished() const { return finished_; }
  const FileNames& names() const { return names_; }

  // Gives the output up: the new file is removed, the old one stays. Never throws.
  void abandon() noexcept {
    if (done_) {
      return;
    }
    done_ = true;
    std::string().swap(pending_);
    host_.abandonReplacement(handle_);
  }

 private:
  void usable() const {
    if (done_ || finished_) {
      throw UnexpectedFailure(kErrorMisuse, "display file already finished");
    }
  }

  void flush() {
    std::size_t done = 0;
    while (done < pending_.size()) {
      HostValue<std::size_t> put =
          host_.write(handle_, pending_.data() + done, pending_.size() - done);
      if (put.ok() && put.value == 0) {
        put.error = HostError::kDiskFull;
      }
      if (!put.ok()) {
        // Nothing of the new file is kept, then the failure goes up.
        abandon();
        fail(put.error, kWrite, names_);
      }
      done += put.value;
    }
    pending_.clear();
  }

  HostFileSystem& host_;
  FileHandle handle_;
  FileNames names_;
  std::string pending_;
  // The writing has ended.
  bool finished_ = false;
  // The output is in place or given up, and its handle gone.
  bool done_ = false;
};

}  // namespace

std::string TextInput::readLine() {
  std::string line;
  for (;;) {
    LinePiece piece = readPiece(std::string::npos);
    line.append(piece.text);
    if (piece.endsLine) {
      return line;
    }
  }
}

bool TextInput::readLine(std::string& line, std::size_t longest) {
  line.clear();
  for (;;) {
    LinePiece piece = readPiece(longest + 1 - line.size());
    line.append(piece.text);
    if (line.size() > longest) {
      return false;
    }
    if (piece.endsLine) {
      return true;
    }
  }
}

struct TextFiles::Impl {
  explicit Impl(HostFileSystem& host) : host(host), names(host) {}

  // The files kept unwritten, by the folder their DOS names give (the name up to its
  // last separator, in upper case): one of the names, by which the folder is
  // resolved, and the last part of each.
  struct KeptFolder {
    std::string folder;
    std::string someName;
    std::vector<std::string> names;
    // The names kept even while no file has them.
    std::vector<std::string> namesToo;
  };

  // The host path of a DOS name; a name that does not resolve fails `operation`.
  FileNames hostPath(const std::string& dosName, const char* operation) {
    FileNames file{std::string(withoutNul(dosName)), {}};
    ResolvedName resolved = names.resolve(file.dosName);
    file.hostPath = resolved.path;
    if (resolved.error != HostError::kNone) {
      fail(resolved.error, operation, file);
    }
    return file;
  }

  // The display file `dosName` as the writing names it, refused when it may not be
  // written: a name DOS would not create, or one of the files kept unwritten.
  FileNames outputNames(const std::string& dosName) {
    FileNames file{std::string(withoutNul(dosName)), {}};
    if (holdsRefusedCharacter(file.dosName)) {
      // As DOS answers a name it cannot create: path not found.
      fail(HostError::kPathNotFound, kWrite, file);
    }
    file = hostPath(dosName, kWrite);
    refuseKeptFiles(file);
    return file;
  }

  // Fails when the file at `target` is one of those kept unwritten, by any of the
  // names that may lead to it: each folder of kept names is resolved and listed once,
  // and every entry in it whose name differs from a kept one only in case is looked
  // at, since the run may read any of them. A display file that is not there yet is
  // refused when it would be made in a folder of kept names under one that is kept
  // even while no file has it (a header file that a later run would read). An entry
  // that cannot be looked at might be a kept one, and fails with its error.
  void refuseKeptFiles(const FileNames& file) {
    if (keptFolders.empty()) {
      return;
    }
    std::optional<FileIdentity> written = identityOf(file.hostPath, file);
    if (!written.has_value()) {
      refuseKeptName(file);
      return;
    }
    for (const KeptFolder& kept : keptFolders) {
      std::optional<ResolvedParent> parent = keptFolder(kept, file);
      if (!parent.has_value()) {
        continue;
      }
      for (const DirectoryEntry& entry : entriesNamed(parent->directory, kept.names, file)) {
        std::optional<FileIdentity> read =
            entry.identity.known()
                ? std::optional<FileIdentity>(entry.identity)
                : identityOf(host.paths().entryPath(parent->directory, entry.name), file);
        if (read.has_value() && sameFile(*written, *read)) {
          fail(HostError::kAccessDenied, kWrite, file);
        }
      }
    }
  }

  // Fails when the display file `file`, not yet there, would be made under a name kept
  // even while no file has it, in that name's folder.
  void refuseKeptName(const FileNames& file) {
    const std::string made(lastPart(file.dosName));
    auto keptAsName = [&](const KeptFolder& kept) {
      return std::any_of(kept.namesToo.begin(), kept.namesToo.end(),
                         [&](const std::string& name) { return equalsIgnoringCase(name, made); });
    };
    if (std::none_of(keptFolders.begin(), keptFolders.end(), keptAsName)) {
      return;
    }
    // The name resolved a moment ago: a failure now is the host's, and the file cannot
    // be judged, so it fails.
    ResolvedParent madeIn = names.resolveParent(file.dosName);
    if (madeIn.error != HostError::kNone) {
      fail(madeIn.error, kWrite, file);
    }
    const FileIdentity folder = resolvedFolderIdentity(madeIn.directory, file);
    for (const KeptFolder& kept : keptFolders) {
      if (!keptAsName(kept)) {
        continue;
      }
      std::optional<ResolvedParent> parent = keptFolder(kept, file);
      if (parent.has_value() && sameFile(folder, resolvedFolderIdentity(parent->directory, file))) {
        fail(HostError::kAccessDenied, kWrite, file);
      }
    }
  }

  // The identity of a folder that a name has just resolved to. When it is not there
  // after all, whether the file would be made beside a kept name is unknown, and the
  // file could not be made in it anyway: path not found.
  FileIdentity resolvedFolderIdentity(const std::string& directory, const FileNames& file) {
    std::optional<FileIdentity> folder = identityOf(directory, file);
    if (!folder.has_value()) {
      fail(HostError::kPathNotFound, kWrite, file);
    }
    return *folder;
  }

  // The folder of kept names `kept` resolved; nullopt when a folder on the way is not
  // there. Any other failure to resolve it is the writing's failure of `file`.
  std::optional<ResolvedParent> keptFolder(const KeptFolder& kept, const FileNames& file) {
    ResolvedParent parent = names.resolveParent(kept.someName);
    if (parent.error == HostError::kPathNotFound) {
      return std::nullopt;
    }
    if (parent.error != HostError::kNone) {
      fail(parent.error, kWrite, file);
    }
    return parent;
  }

  // The last part of a DOS name: what follows its last separator or drive.
  static std::string_view lastPart(std::string_view dosName) {
    std::size_t split = dosName.find_last_of("\\/:");
    return split == std::string_view::npos ? dosName : dosName.substr(split + 1);
  }

  // Notes a file kept unwritten with the others of the folder its name gives; with
  // `nameToo`, its name is kept even while no file has it.
  void keep(std::string_view dosName, bool nameToo) {
    std::string_view name = lastPart(dosName);
    std::string folder = upperAscii(dosName.substr(0, dosName.size() - name.size()));
    auto it = std::find_if(keptFolders.begin(), keptFolders.end(),
                           [&](const KeptFolder& kept) { return kept.folder == folder; });
    if (it == keptFolders.end()) {
      it = keptFolders.insert(keptFolders.end(), KeptFolder{folder, std::string(dosName), {}, {}});
    }
    it->names.emplace_back(name);
    if (nameToo) {
      it->namesToo.emplace_back(name);
    }
  }

  // The entries of `directory` whose names equal one of `wanted` without regard to
  // case, with their identities where the listing gives them; `wanted` itself, of
  // unknown identities, when the directory is not there or may be searched but not
  // listed (each is then looked up by its name as written) or the host finds names
  // whatever their case. A listing that fails otherwise fails the display file `file`:
  // which entries the names stand for is unknown.
  std::vector<DirectoryEntry> entriesNamed(const std::string& directory,
                                           const std::vector<std::string>& wanted,
                                           const FileNames& file) {
    std::vector<DirectoryEntry> found;
    HostValue<std::vector<DirectoryEntry>> listed;
    if (!host.paths().findsNamesWithoutCase()) {
      listed = host.listEntries(directory);
      if (!listed.ok() && listed.error != HostError::kAccessDenied && !isAbsence(listed.error)) {
        fail(listed.error, kWrite, file);
      }
    }
    if (host.paths().findsNamesWithoutCase() || !listed.ok()) {
      for (const std::string& want : wanted) {
        found.push_back(DirectoryEntry{want, {}});
      }
      return found;
    }
    for (DirectoryEntry& entry : listed.value) {
      if (std::any_of(wanted.begin(), wanted.end(), [&](const std::string& want) {
            return equalsIgnoringCase(entry.name, want);
          })) {
        found.push_back(std::move(entry));
      }
    }
    return found;
  }

  // The identity of the entry at `path`; nullopt when there is none.
  // A failure to look is the writing's failure of `file`.
  std::optional<FileIdentity> identityOf(const std::string& path, const FileNames& file) {
    HostValue<EntryInfo> info = host.lookUp(path);
    if (info.error == HostError::kNotFound || info.error == HostError::kPathNotFound) {
      return std::nullopt;
    }
    if (!info.ok()) {
      fail(info.error, kWrite, file);
    }
    return info.value.identity;
  }

  // The output `text` is, among those created.
  OutputFile& output(TextOutput& text) {
    for (auto& file : outputs) {
      if (file.get() == &text) {
        return *file;
      }
    }
    throw UnexpectedFailure(kErrorMisuse, "output not open");
  }

  void putInPlace(OutputFile& file) {
    file.putInPlace();
    committedSinceFlush.push_back(file.names());
  }

  HostFileSystem& host;
  DosNames names;
  std::vector<KeptFolder> keptFolders;
  std::vector<std::unique_ptr<InputFile>> inputs;
  std::vector<std::unique_ptr<OutputFile>> outputs;
  // The outputs finished and waiting to be put in place, the first finished first.
  std::deque<OutputFile*> finished;
  // The display files put in place since their folders were last flushed.
  std::vector<FileNames> committedSinceFlush;
};

TextFiles::TextFiles(HostFileSystem& host) : impl_(std::make_unique<Impl>(host)) {}
TextFiles::~TextFiles() {
  closeAll();
}

TextInput& TextFiles::openInput(const std::string& dosName) {
  FileNames file = impl_->hostPath(dosName, kRead);
  // Others may read and write the file meanwhile, as the board's other nodes do.
  HostValue<FileHandle> opened =
      impl_->host.open(file.hostPath, FileAccess::kRead, FileSharing::kDenyNone);
  if (!opened.ok()) {
    fail(opened.error, kRead, file);
  }
  impl_->inputs.push_back(std::make_unique<InputFile>(impl_->host, opened.value, std::move(file)));
  return *impl_->inputs.back();
}

void TextFiles::closeInput(TextInput& input) {
  auto& inputs = impl_->inputs;
  for (auto it = inputs.begin(); it != inputs.end(); ++it) {
    if (it->get() == &input) {
      FileNames file = (*it)->names();
      HostError error = (*it)->close();
      inputs.erase(it);
      if (error != HostError::kNone) {
        fail(error, kRead, file);
      }
      return;
    }
  }
  throw UnexpectedFailure(kErrorMisuse, "input not open");
}

void TextFiles::keepUnwritten(const std::string& dosName) {
  impl_->keep(withoutNul(dosName), false);
}

void TextFiles::keepNameUnwritten(const std::string& dosName) {
  impl_->keep(withoutNul(dosName), true);
}

void TextFiles::checkOutput(const std::string& dosName) {
  FileNames file = impl_->outputNames(dosName);
  HostResult checked = impl_->host.checkReplacement(file.hostPath);
  if (!checked.ok()) {
    fail(checked.error, kWrite, file);
  }
}

TextOutput& TextFiles::createOutput(const std::string& dosName) {
  FileNames file = impl_->outputNames(dosName);
  HostValue<FileHandle> begun = impl_->host.beginReplacement(file.hostPath);
  if (!begun.ok()) {
    fail(begun.error, kWrite, file);
  }
  impl_->outputs.push_back(std::make_unique<OutputFile>(impl_->host, begun.value, std::move(file)));
  return *impl_->outputs.back();
}

void TextFiles::commitOutput(TextOutput& output) {
  OutputFile& file = impl_->output(output);
  file.finish();
  impl_->putInPlace(file);
}

void TextFiles::finishOutput(TextOutput& output) {
  OutputFile& file = impl_->output(output);
  file.finish();
  impl_->finished.push_back(&file);
}

std::size_t TextFiles::finishedOutputs() const {
  return impl_->finished.size();
}

void TextFiles::commitFinished() {
  auto& finished = impl_->finished;
  if (finished.empty()) {
    throw UnexpectedFailure(kErrorMisuse, "no output finished");
  }
  OutputFile& first = *finished.front();
  finished.pop_front();
  try {
    impl_->putInPlace(first);
  } catch (...) {
    // An output is put in place only after every one finished before it.
    for (OutputFile* later : finished) {
      later->abandon();
    }
    finished.clear();
    throw;
  }
}

void TextFiles::flushFolders() {
  if (impl_->committedSinceFlush.empty()) {
    return;
  }
  std::vector<FileNames> committed;
  committed.swap(impl_->committedSinceFlush);
  FolderFlushResult flushed = impl_->host.flushReplacedFolders();
  if (flushed.ok()) {
    return;
  }
  // The folder is named by a display file put in place in it.
  const FileNames* named = &committed.front();
  for (const FileNames& file : committed) {
    if (file.hostPath == flushed.target) {
      named = &file;
    }
  }
  throw UnexpectedFailure(errorNumberOf(flushed.error),
                          FileFailure{"flush to the disk the folder of", named->dosName,
                                      flushed.folder, reasonOf(flushed.error), kFolderNotFlushed});
}

void TextFiles::abandonUnfinished() noexcept {
  for (auto& output : impl_->outputs) {
    if (!output->finished()) {
      output->abandon();
    }
  }
}

void TextFiles::closeAll() noexcept {
  for (auto& input : impl_->inputs) {
    input->close();
  }
  impl_->inputs.clear();
  impl_->finished.clear();
  for (auto& output : impl_->outputs) {
    output->abandon();
  }
  impl_->outputs.clear();
}

}  // namespace arealist
