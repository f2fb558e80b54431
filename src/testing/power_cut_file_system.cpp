/*
 * Passes host calls through to an in-memory file system and keeps beside it a model of what a
 * power cut would leave. The model has two maps from path to inode, the names as seen now and the
 * names as last flushed, and each inode holds its current bytes and a flushed copy. A
 * replacement's bytes gather in a new inode, count as flushed once the commit succeeds, and reach
 * the flushed names when the replaced folders are flushed. survivors() turns either map into a
 * disk, which mount() lays onto a file system for another run.
 */
#include "testing/power_cut_file_system.h"

#include <algorithm>
#include <utility>

namespace arealist::testing {
namespace {

// The name a double's new files begin with, then the generation, "-" and a count.
constexpr const char* kNewFilePrefix = ".arealist-cut-";
// The bits of a new file before its commit gives it the old file's.
constexpr std::uint32_t kNewFileBits = 0600;

// "/BBS/A.TXT" gives "/BBS", and "/A.TXT" gives "/" rather than an empty string.
std::string folderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

}  // namespace

// Files already there count as fully flushed, bytes, mode and name; entries that are not regular
// files stay out of the model.
PowerCutFileSystem::PowerCutFileSystem(FakeFileSystem& seen, int generation)
    : ForwardingFileSystem(seen), seen_(seen), generation_(generation) {
  for (const std::string& path : seen.allPaths()) {
    std::optional<FakeFileSystem::Entry> entry = seen.info(path);
    if (!entry.has_value() || entry->kind != EntryKind::kRegular) {
      continue;
    }
    auto inode = std::make_shared<Inode>();
    inode->bytes = seen.contents(path).value_or("");
    inode->mode = entry->mode;
    inode->flushed = std::make_shared<const std::string>(inode->bytes);
    inode->flushedMode = entry->mode;
    seenNames_[path] = inode;
  }
  // The maps share inodes, so a later commit must put a new inode under the target's name; the old
  // one stays reachable through the flushed names.
  flushedNames_ = seenNames_;
}

PowerCutFileSystem::Disk PowerCutFileSystem::survivors(Names names) const {
  static const auto kNothing = std::make_shared<const std::string>();
  Disk disk;
  for (const auto& [path, inode] : names == Names::kAsFlushed ? flushedNames_ : seenNames_) {
    // An inode without a flushed copy is a replacement not yet committed: its name may survive,
    // but as an empty file with the new-file bits, however much was written to it.
    disk[path] = inode->flushed != nullptr ? StoredFile{inode->flushed, inode->flushedMode}
                                           : StoredFile{kNothing, kNewFileBits};
  }
  return disk;
}

// Regular files are removed first, so that none absent from the disk stays behind; directories are
// kept.
void PowerCutFileSystem::mount(const Disk& disk, FakeFileSystem& into) {
  for (const std::string& path : into.allPaths()) {
    std::optional<FakeFileSystem::Entry> entry = into.info(path);
    if (entry.has_value() && entry->kind == EntryKind::kRegular) {
      into.removeEntry(path);
    }
  }
  for (const auto& [path, file] : disk) {
    into.addFile(path, file.text(), file.mode);
  }
}

bool PowerCutFileSystem::isNewFile(const std::string& path) {
  return nameOf(path).starts_with(kNewFilePrefix);
}

// Runs once per folder and removes new files that other generations left there. The flushed names
// keep them until the folder is flushed, so a cut before that can bring them back.
void PowerCutFileSystem::sweep(const std::string& folder) {
  if (!swept_.insert(folder).second) {
    return;
  }
  // The closing "-" keeps generation 1 from taking ".arealist-cut-12-3" for its own.
  const std::string ours = kNewFilePrefix + std::to_string(generation_) + "-";
  for (auto it = seenNames_.begin(); it != seenNames_.end();) {
    const std::string& path = it->first;
    if (folderOf(path) == folder && isNewFile(path) && !nameOf(path).starts_with(ours)) {
      // Must come before the erase, because path refers into the map element that the erase
      // destroys.
      seen_.removeEntry(path);
      it = seenNames_.erase(it);
      ++changes_;
    } else {
      ++it;
    }
  }
}

void PowerCutFileSystem::flushFolder(const std::string& folder) {
  // Clearing the folder's old entries first lets removals reach the flushed names as well as
  // additions.
  for (auto it = flushedNames_.begin(); it != flushedNames_.end();) {
    it = folderOf(it->first) == folder ? flushedNames_.erase(it) : std::next(it);
  }
  for (const auto& [path, inode] : seenNames_) {
    if (folderOf(path) == folder) {
      flushedNames_[path] = inode;
    }
  }
  ++changes_;
}

HostValue<std::string> PowerCutFileSystem::workingDirectory() {
  return counted(target().workingDirectory());
}

HostValue<std::vector<std::string>> PowerCutFileSystem::listDirectory(const std::string& path) {
  return counted(target().listDirectory(path));
}

HostValue<EntryInfo> PowerCutFileSystem::lookUp(const std::string& path) {
  return counted(target().lookUp(path));
}

HostValue<FileHandle> PowerCutFileSystem::open(const std::string& path, FileAccess access,
                                               FileSharing sharing) {
  return counted(target().open(path, access, sharing));
}

HostValue<std::size_t> PowerCutFileSystem::read(FileHandle handle, char* buffer,
                                                std::size_t count) {
  return counted(target().read(handle, buffer, count));
}

HostValue<std::size_t> PowerCutFileSystem::write(FileHandle handle, const char* data,
                                                 std::size_t count) {
  HostValue<std::size_t> put = target().write(handle, data, count);
  auto it = replacements_.find(handle);
  if (put.ok() && it != replacements_.end()) {
    // Adds only what the host accepted: if it took 10 of 64 bytes, the inode grows by 10.
    it->second.inode->bytes.append(data, put.value);
  }
  return counted(put);
}

HostValue<std::int64_t> PowerCutFileSystem::size(FileHandle handle) {
  return counted(target().size(handle));
}

HostResult PowerCutFileSystem::seek(FileHandle handle, std::int64_t offset) {
  return counted(target().seek(handle, offset));
}

HostResult PowerCutFileSystem::close(FileHandle handle) {
  return counted(target().close(handle));
}

HostValue<FileHandle> PowerCutFileSystem::beginReplacement(const std::string& path) {
  HostValue<FileHandle> begun = target().beginReplacement(path);
  if (begun.ok()) {
    const std::string folder = folderOf(path);
    sweep(folder);
    const std::string newFile = folder + "/" + kNewFilePrefix + std::to_string(generation_) + "-" +
                                std::to_string(++newFiles_);
    auto inode = std::make_shared<Inode>();
    inode->mode = kNewFileBits;
    seenNames_[newFile] = inode;
    replacements_[begun.value] = Replacement{path, newFile, inode};
    ++changes_;
  }
  return counted(begun);
}

HostResult PowerCutFileSystem::finishReplacement(FileHandle handle) {
  return counted(target().finishReplacement(handle));
}

HostResult PowerCutFileSystem::commitReplacement(FileHandle handle) {
  HostResult committed = target().commitReplacement(handle);
  auto it = replacements_.find(handle);
  if (it != replacements_.end()) {
    Replacement replacement = std::move(it->second);
    replacements_.erase(it);
    // The temporary name goes whether or not the commit succeeded; on failure the target keeps its
    // earlier inode.
    seenNames_.erase(replacement.newFile);
    if (committed.ok()) {
      Inode& inode = *replacement.inode;
      // The mode is read back after the commit, when the target's entry carries its final bits.
      std::optional<FakeFileSystem::Entry> placed = seen_.info(replacement.target);
      inode.mode = placed.has_value() ? placed->mode : inode.mode;
      inode.flushed = std::make_shared<const std::string>(inode.bytes);
      inode.flushedMode = inode.mode;
      // Only the seen names change here, so until the folder is flushed a cut may leave either the
      // old file or the new one.
      seenNames_[replacement.target] = replacement.inode;
      const std::string folder = folderOf(replacement.target);
      if (std::find(replacedFolders_.begin(), replacedFolders_.end(), folder) ==
          replacedFolders_.end()) {
        replacedFolders_.push_back(folder);
      }
    }
    ++changes_;
  }
  return counted(committed);
}

void PowerCutFileSystem::abandonReplacement(FileHandle handle) noexcept {
  target().abandonReplacement(handle);
  auto it = replacements_.find(handle);
  if (it != replacements_.end()) {
    seenNames_.erase(it->second.newFile);
    replacements_.erase(it);
    ++changes_;
  }
  noteCall();
}

FolderFlushResult PowerCutFileSystem::flushReplacedFolders() {
  FolderFlushResult flushed = target().flushReplacedFolders();
  // After a failed flush the folders stay listed, so a later successful one still covers them.
  if (flushed.ok()) {
    for (const std::string& folder : replacedFolders_) {
      flushFolder(folder);
    }
    replacedFolders_.clear();
  }
  return counted(flushed);
}

HostResult PowerCutFileSystem::checkReplacement(const std::string& path) {
  return counted(target().checkReplacement(path));
}

}  // namespace arealist::testing
