#include "fileio/text_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "fileio/dos_names.h"
#include "host/host_errors.h"
#include "host/file_system.h"
#include "base/failures.h"

namespace arealist {
namespace {

constexpr char kCtrlZ = 26;
constexpr std::size_t kReadChunk = 64 * 1024;
constexpr std::size_t kWriteChunk = 32 * 1024;
// Symbolic links followed from a display file's path before giving up (ELOOP).
constexpr int kMaxLinks = 40;
// Temporary names tried beside a display file before giving up.
constexpr int kTempNames = 100;

[[noreturn]] void fail(int error, MissingPart where = MissingPart::kLastComponent) {
  throw UnexpectedFailure(errorNumberFromErrno(error, where));
}

std::string directoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// A file read line by line through a buffer of its own: the file is never loaded
// whole, and a line may be of any length.
class InputFile : public TextInput {
 public:
  InputFile(HostFileSystem& host, int handle) : host_(host), handle_(handle) {}

  bool atEnd() override { return !fill() || chunk_[position_] == kCtrlZ; }

  std::string readLine() override {
    std::string line;
    while (fill()) {
      // Copy the run of bytes up to the next CR, LF or Ctrl-Z at once.
      const char* data = chunk_.get();
      std::size_t end =
          std::min({next(nextLf_, '\n'), next(nextCr_, '\r'), next(nextCtrlZ_, kCtrlZ)});
      line.append(data + position_, end - position_);
      position_ = end;
      if (position_ == filled_) {
        continue;
      }
      char c = data[position_];
      if (c == kCtrlZ) {
        // The Ctrl-Z stays unread: the file ends here.
        return line;
      }
      ++position_;
      if (c == '\n') {
        return line;
      }
      if (c == '\r') {
        if (fill() && chunk_[position_] == '\n') {
          ++position_;
        }
        return line;
      }
      line += c;
    }
    return line;
  }

  // Closes the host handle; the error of the close, 0 when none.
  int close() {
    if (handle_ < 0) {
      return 0;
    }
    HostResult closed = host_.close(handle_);
    handle_ = -1;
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

  // Makes sure an unread byte is in the buffer; false at the end of the file.
  bool fill() {
    if (position_ < filled_) {
      return true;
    }
    if (ended_ || handle_ < 0) {
      return false;
    }
    if (!chunk_) {
      // Left uninitialised: only the bytes read are ever looked at.
      chunk_ = std::make_unique_for_overwrite<char[]>(kReadChunk);
    }
    filled_ = 0;
    HostValue<std::int64_t> got = host_.read(handle_, chunk_.get(), kReadChunk);
    if (!got.ok()) {
      position_ = 0;
      fail(got.error);
    }
    filled_ = static_cast<std::size_t>(got.value);
    position_ = 0;
    nextLf_ = nextCr_ = nextCtrlZ_ = kUnknown;
    if (got.value == 0) {
      ended_ = true;
      return false;
    }
    return true;
  }

  HostFileSystem& host_;
  int handle_;
  std::unique_ptr<char[]> chunk_;
  std::size_t filled_ = 0;
  std::size_t position_ = 0;
  static constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);
  std::size_t nextLf_ = kUnknown;
  std::size_t nextCr_ = kUnknown;
  std::size_t nextCtrlZ_ = kUnknown;
  bool ended_ = false;
};

// A display file being written: its bytes go to a new file beside the target, which
// takes the target's place only in commit().
class OutputFile : public TextOutput {
 public:
  OutputFile(HostFileSystem& host, std::string target, std::string temp, int handle,
             std::optional<HostEntryInfo> old)
      : host_(host),
        target_(std::move(target)),
        temp_(std::move(temp)),
        handle_(handle),
        old_(old) {}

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

  void commit() {
    usable();
    flush();
    std::string().swap(pending_);
    // The owner before the bits, since a change of owner clears the set-user and
    // set-group bits; both before the flush, so they reach the disk with the bytes.
    if (old_.has_value()) {
      if (host_.runningAsRoot()) {
        check(host_.changeOwner(handle_, old_->owner, old_->group));
      }
      check(host_.changeMode(handle_, old_->mode));
    }
    check(host_.sync(handle_));
    HostResult closed = host_.close(handle_);
    handle_ = -1;
    check(closed);
    check(host_.rename(temp_, target_));
    host_.forgetPendingTemp(temp_);
    done_ = true;
  }

  // The folder the file was put in place in.
  std::string folder() const { return directoryOf(target_); }

  // Gives the output up: the new file is removed, the old one stays. Never throws.
  void abandon() noexcept {
    if (done_) {
      return;
    }
    done_ = true;
    std::string().swap(pending_);
    if (handle_ >= 0) {
      host_.close(handle_);
      handle_ = -1;
    }
    host_.unlink(temp_);
    host_.forgetPendingTemp(temp_);
  }

 private:
  void usable() const {
    if (done_) {
      throw UnexpectedFailure(kErrorMisuse, "display file already finished");
    }
  }

  // A failed host call: nothing of the new file is kept, then the failure goes up.
  void check(HostResult result) {
    if (!result.ok()) {
      abandon();
      fail(result.error);
    }
  }

  void flush() {
    std::size_t done = 0;
    while (done < pending_.size()) {
      HostValue<std::int64_t> put =
          host_.write(handle_, pending_.data() + done, pending_.size() - done);
      if (put.ok() && put.value == 0) {
        put.error = ENOSPC;
      }
      if (!put.ok()) {
        check(HostResult{put.error});
      }
      done += static_cast<std::size_t>(put.value);
    }
    pending_.clear();
  }

  HostFileSystem& host_;
  std::string target_;
  std::string temp_;
  int handle_;
  std::optional<HostEntryInfo> old_;
  std::string pending_;
  bool done_ = false;
};

}  // namespace

struct TextFiles::Impl {
  explicit Impl(HostFileSystem& host) : host(host), names(host) {}

  // The host path a display file's DOS name stands for, symbolic links followed, so
  // that the file a link names is the one replaced.
  std::string outputTarget(const std::string& dosName) {
    ResolvedName resolved = names.resolve(withoutNul(dosName));
    if (resolved.error != 0) {
      fail(resolved.error, MissingPart::kDirectoryPart);
    }
    std::string path = resolved.path;
    for (int links = 0;; ++links) {
      HostValue<HostEntryInfo> entry = host.linkStatus(path);
      if (!entry.ok()) {
        if (entry.error == ENOENT) {
          return path;
        }
        fail(entry.error, MissingPart::kDirectoryPart);
      }
      if (entry.value.type != HostEntryType::kSymlink) {
        return path;
      }
      if (links == kMaxLinks) {
        fail(ELOOP);
      }
      HostValue<std::string> link = host.readLink(path);
      if (!link.ok()) {
        fail(link.error);
      }
      path = !link.value.empty() && link.value[0] == '/' ? link.value
                                                         : directoryOf(path) + "/" + link.value;
    }
  }

  HostFileSystem& host;
  DosNames names;
  std::vector<std::unique_ptr<InputFile>> inputs;
  std::vector<std::unique_ptr<OutputFile>> outputs;
  // The folders outputs were put in place in, not yet flushed, in the order of the
  // first output put in each.
  std::vector<std::string> renamedFolders;
};

TextFiles::TextFiles(HostFileSystem& host) : impl_(std::make_unique<Impl>(host)) {}
TextFiles::~TextFiles() {
  closeAll();
}

TextInput& TextFiles::openInput(const std::string& dosName) {
  ResolvedName resolved = impl_->names.resolve(withoutNul(dosName));
  if (resolved.error != 0) {
    fail(resolved.error, MissingPart::kDirectoryPart);
  }
  HostValue<int> opened = impl_->host.open(resolved.path, OpenIntent::kRead);
  if (!opened.ok()) {
    fail(opened.error);
  }
  auto input = std::make_unique<InputFile>(impl_->host, opened.value);
  HostValue<HostEntryInfo> info = impl_->host.handleStatus(opened.value);
  if (!info.ok() || info.value.type == HostEntryType::kDirectory) {
    input->close();
    fail(info.ok() ? EISDIR : info.error);
  }
  impl_->inputs.push_back(std::move(input));
  return *impl_->inputs.back();
}

void TextFiles::closeInput(TextInput& input) {
  auto& inputs = impl_->inputs;
  for (auto it = inputs.begin(); it != inputs.end(); ++it) {
    if (it->get() == &input) {
      int error = (*it)->close();
      inputs.erase(it);
      if (error != 0) {
        fail(error);
      }
      return;
    }
  }
  throw UnexpectedFailure(kErrorMisuse, "input not open");
}

TextOutput& TextFiles::createOutput(const std::string& dosName) {
  std::string target = impl_->outputTarget(dosName);
  HostValue<HostEntryInfo> old = impl_->host.status(target);
  std::optional<HostEntryInfo> oldInfo;
  if (old.ok()) {
    if (old.value.type == HostEntryType::kDirectory) {
      fail(EISDIR);
    }
    // A device, FIFO or socket is never replaced by a display file.
    if (old.value.type == HostEntryType::kOther) {
      fail(EACCES);
    }
    oldInfo = old.value;
  } else if (old.error != ENOENT) {
    fail(old.error);
  }
  // A new file gets the permission bits the process gives new files; a replacement
  // gets the old file's bits when it is committed.
  std::uint32_t createMode = oldInfo.has_value() ? 0600 : 0666;
  for (int attempt = 1; attempt <= kTempNames; ++attempt) {
    std::string temp = target + ".arealist-" + std::to_string(attempt);
    HostValue<int> created = impl_->host.open(temp, OpenIntent::kCreateNew, createMode);
    if (created.ok()) {
      impl_->host.notePendingTemp(temp);
      impl_->outputs.push_back(
          std::make_unique<OutputFile>(impl_->host, target, temp, created.value, oldInfo));
      return *impl_->outputs.back();
    }
    if (created.error != EEXIST) {
      fail(created.error, MissingPart::kDirectoryPart);
    }
  }
  fail(EEXIST);
}

void TextFiles::commitOutput(TextOutput& output) {
  for (auto& file : impl_->outputs) {
    if (file.get() == &output) {
      file->commit();
      std::string folder = file->folder();
      auto& folders = impl_->renamedFolders;
      if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
        folders.push_back(std::move(folder));
      }
      return;
    }
  }
  throw UnexpectedFailure(kErrorMisuse, "output not open");
}

void TextFiles::flushFolders() {
  std::vector<std::string> folders;
  folders.swap(impl_->renamedFolders);
  for (const std::string& folder : folders) {
    HostValue<int> opened = impl_->host.open(folder, OpenIntent::kRead);
    if (!opened.ok() && opened.error == EACCES) {
      continue;
    }
    if (!opened.ok()) {
      fail(opened.error, MissingPart::kDirectoryPart);
    }
    HostResult synced = impl_->host.sync(opened.value);
    HostResult closed = impl_->host.close(opened.value);
    if (!synced.ok()) {
      fail(synced.error);
    }
    if (!closed.ok()) {
      fail(closed.error);
    }
  }
}

void TextFiles::closeAll() noexcept {
  for (auto& input : impl_->inputs) {
    input->close();
  }
  impl_->inputs.clear();
  for (auto& output : impl_->outputs) {
    output->abandon();
  }
  impl_->outputs.clear();
}

}  // namespace arealist
