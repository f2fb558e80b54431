/*
 * Keeps a directory tree as one sorted map from canonical absolute path to node and answers the
 * host's file calls from it. A path is first made canonical; find then checks its ancestors and
 * turns an obstacle into a host error. Later calls go through the handle table, where an empty
 * target marks an open file and a set one a replacement. Nodes are shared pointers, so several
 * names and handles can lead to one file, and a handle keeps its file when the name goes to
 * another node. A replacement reaches the map only in commitReplacement.
 */
#include "testing/fake_host_files.h"

#include <algorithm>
#include <cstring>

namespace arealist::testing {
namespace {

constexpr std::uint32_t kReadBit = 0400;
constexpr std::uint32_t kWriteBit = 0200;
constexpr std::uint32_t kAnyWriteBit = 0222;
constexpr std::uint32_t kNewFileMode = 0666;

// Expects a canonical path, with its leading '/': "/a/b" gives "/a", while "/a" and "/" both give
// "/".
std::string parentOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// `path` as the tree keeps it: absolute (relative to `workingDirectory` when it is
// not), without empty components or a trailing '/'.
std::string canonical(const std::string& path, const std::string& workingDirectory) {
  // Most paths come as the tree keeps them already.
  const bool kept = path == "/" || (path.size() > 1 && path[0] == '/' && path.back() != '/' &&
                                    path.find("//") == std::string::npos);
  if (kept) {
    return path;
  }
  SlashPaths paths;
  // With the working directory "/bbs", "list//x/" becomes "/bbs/list//x/", is split into bbs, list
  // and x, and is joined again as "/bbs/list/x".
  std::string full = !path.empty() && path[0] == '/' ? path : workingDirectory + "/" + path;
  std::string result = "/";
  std::vector<std::string> names = paths.namesBelow("/", full).value();
  for (const std::string& name : names) {
    result = paths.entryPath(result, name);
  }
  return result;
}

}  // namespace

// The default would take a broken link for a regular file, but find returns no node for one, so
// info and lookUp do not ask.
EntryKind FakeFileSystem::kindOf(NodeKind kind) {
  switch (kind) {
    case NodeKind::kDirectory:
      return EntryKind::kDirectory;
    case NodeKind::kPlantedLink:
      return EntryKind::kOther;
    default:
      return EntryKind::kRegular;
  }
}

FakeFileSystem::FakeFileSystem() {
  // Stored directly: addDirectory("/") on an empty map would ask for the parent of "/", which is
  // "/" again, without end. This entry stops the climb through missing parents.
  nodes_["/"] = makeNode(NodeKind::kDirectory, {}, 0755);
}

std::shared_ptr<FakeFileSystem::Node> FakeFileSystem::makeNode(NodeKind kind, std::string data,
                                                               std::uint32_t mode) {
  return std::make_shared<Node>(Node{kind, std::move(data), mode, nextSerial_++});
}

// Takes turns with addDirectory: "/a/b/f" in a new tree asks for "/a/b", which first asks for
// "/a", so the topmost is stored first. A parent already there is left as it is.
void FakeFileSystem::ensureParents(const std::string& path) {
  std::string parent = parentOf(path);
  if (nodes_.count(parent) == 0) {
    addDirectory(parent);
  }
}

void FakeFileSystem::addDirectory(const std::string& path, std::uint32_t mode) {
  std::string key = canonical(path, workingDirectory_);
  if (auto existing = nodes_.find(key); existing != nodes_.end()) {
    existing->second->mode = mode;
    return;
  }
  ensureParents(key);
  nodes_[key] = makeNode(NodeKind::kDirectory, {}, mode);
}

// Makes a new node even when the path is taken: the file gets a new identity, while open handles
// and second names keep the old node and its bytes.
void FakeFileSystem::addFile(const std::string& path, std::string contents, std::uint32_t mode) {
  std::string key = canonical(path, workingDirectory_);
  ensureParents(key);
  nodes_[key] = makeNode(NodeKind::kFile, std::move(contents), mode);
}

void FakeFileSystem::addBrokenLink(const std::string& path) {
  std::string key = canonical(path, workingDirectory_);
  ensureParents(key);
  nodes_[key] = makeNode(NodeKind::kBrokenLink, {}, 0777);
}

void FakeFileSystem::addPlantedLink(const std::string& path) {
  std::string key = canonical(path, workingDirectory_);
  ensureParents(key);
  nodes_[key] = makeNode(NodeKind::kPlantedLink, {}, 0777);
}

void FakeFileSystem::addSecondName(const std::string& path, const std::string& existing) {
  std::string key = canonical(path, workingDirectory_);
  ensureParents(key);
  // Both keys hold one pointer, so bytes written through one name show through the other.
  // `existing` must be in the tree, or at throws; the right side is evaluated first, so no empty
  // entry is left at `key`.
  nodes_[key] = nodes_.at(canonical(existing, workingDirectory_));
}

void FakeFileSystem::removeEntry(const std::string& path) {
  std::string key = canonical(path, workingDirectory_);
  nodes_.erase(key);
  // The slash spares siblings: removing "/a" takes "/a/b" but not "/ab". Sorted, the paths with
  // this prefix stand together, so the loop ends at the first without it.
  std::string prefix = key + "/";
  for (auto it = nodes_.lower_bound(prefix); it != nodes_.end() && it->first.starts_with(prefix);) {
    it = nodes_.erase(it);
  }
}

void FakeFileSystem::setEnvironment(const std::string& name, const std::string& value) {
  environment_[name] = value;
}

void FakeFileSystem::unsetEnvironment(const std::string& name) {
  environment_.erase(name);
}

void FakeFileSystem::setWorkingDirectory(const std::string& path) {
  workingDirectory_ = canonical(path, workingDirectory_);
}

bool FakeFileSystem::exists(const std::string& path) const {
  // Asks the map and not find, so a broken link exists here although lookUp answers kNotFound.
  return nodes_.count(canonical(path, workingDirectory_)) != 0;
}

std::optional<std::string> FakeFileSystem::contents(const std::string& path) const {
  HostError error = HostError::kNone;
  std::shared_ptr<Node> node = find(path, error);
  if (node == nullptr || node->kind != NodeKind::kFile) {
    return std::nullopt;
  }
  return node->data;
}

std::optional<FakeFileSystem::Entry> FakeFileSystem::info(const std::string& path) const {
  HostError error = HostError::kNone;
  std::shared_ptr<Node> node = find(path, error);
  if (node == nullptr) {
    return std::nullopt;
  }
  return Entry{kindOf(node->kind), static_cast<std::int64_t>(node->data.size()), node->mode};
}

std::vector<std::string> FakeFileSystem::allPaths() const {
  std::vector<std::string> paths;
  for (const auto& entry : nodes_) {
    paths.push_back(entry.first);
  }
  return paths;
}

std::shared_ptr<FakeFileSystem::Node> FakeFileSystem::find(const std::string& path,
                                                           HostError& error) const {
  std::string key = canonical(path, workingDirectory_);
  // For "/a/b/c" this checks "/a" and "/a/b", and the first obstacle decides the error; the entry
  // itself follows below. Modes are not looked at, so a directory that may not be listed can still
  // be walked through. A planted link as the last name is returned as a node, for the caller to
  // refuse.
  for (std::size_t slash = key.find('/', 1); slash != std::string::npos;
       slash = key.find('/', slash + 1)) {
    auto ancestor = nodes_.find(key.substr(0, slash));
    if (ancestor == nodes_.end() || ancestor->second->kind == NodeKind::kBrokenLink) {
      error = HostError::kNotFound;
      return nullptr;
    }
    if (ancestor->second->kind == NodeKind::kPlantedLink) {
      error = HostError::kAccessDenied;
      return nullptr;
    }
    if (ancestor->second->kind != NodeKind::kDirectory) {
      error = HostError::kPathNotFound;
      return nullptr;
    }
  }
  auto it = nodes_.find(key);
  if (it == nodes_.end() || it->second->kind == NodeKind::kBrokenLink) {
    error = HostError::kNotFound;
    return nullptr;
  }
  error = HostError::kNone;
  return it->second;
}

FakeFileSystem::OpenFile* FakeFileSystem::handle(FileHandle handle, bool replacement) {
  auto it = handles_.find(static_cast<int>(handle));
  // The two sides are equal exactly when the entry is of the other kind than the one asked for, so
  // a replacement's handle given to read or close comes out as null and is answered with
  // kBadHandle.
  if (it == handles_.end() || it->second.target.empty() == replacement) {
    return nullptr;
  }
  return &it->second;
}

FileHandle FakeFileSystem::keep(OpenFile file) {
  // The number only goes up, so a closed or committed handle does not come to mean a later file.
  int handle = nextHandle_++;
  handles_[handle] = std::move(file);
  return FileHandle{handle};
}

std::optional<std::string> FakeFileSystem::environment(const std::string& name) {
  auto it = environment_.find(name);
  if (it == environment_.end()) {
    return std::nullopt;
  }
  return it->second;
}

HostValue<std::string> FakeFileSystem::workingDirectory() {
  return HostValue<std::string>{workingDirectory_};
}

HostValue<std::vector<DirectoryEntry>> FakeFileSystem::listEntries(const std::string& path) {
  HostValue<std::vector<DirectoryEntry>> result;
  std::shared_ptr<Node> node = find(path, result.error);
  if (node == nullptr) {
    return result;
  }
  if (node->kind == NodeKind::kPlantedLink) {
    result.error = HostError::kAccessDenied;
  } else if (node->kind != NodeKind::kDirectory) {
    result.error = HostError::kPathNotFound;
  } else if ((node->mode & kReadBit) == 0) {
    result.error = HostError::kAccessDenied;
  } else {
    std::string key = canonical(path, workingDirectory_);
    // The root needs its own case, as "//" would match no key. Below "/bbs/", "/bbs/sub" gives
    // "sub" and is listed; "/bbs/sub/deep" gives "sub/deep", and its slash shows that it lies
    // deeper. Listing the root also meets "/" itself, as an empty name.
    std::string prefix = key == "/" ? "/" : key + "/";
    for (auto it = nodes_.lower_bound(prefix); it != nodes_.end() && it->first.starts_with(prefix);
         ++it) {
      std::string name = it->first.substr(prefix.size());
      if (!name.empty() && name.find('/') == std::string::npos) {
        // A listing tells a file's identity, as a POSIX listing does a regular file's.
        FileIdentity identity;
        if (it->second->kind == NodeKind::kFile) {
          identity = {1, it->second->serial};
        }
        result.value.push_back(DirectoryEntry{name, identity});
      }
    }
    // The host gives no order; neither does the fake.
    std::reverse(result.value.begin(), result.value.end());
  }
  return result;
}

HostValue<std::vector<std::string>> FakeFileSystem::listDirectory(const std::string& path) {
  HostValue<std::vector<DirectoryEntry>> entries = listEntries(path);
  HostValue<std::vector<std::string>> result;
  result.error = entries.error;
  for (DirectoryEntry& entry : entries.value) {
    result.value.push_back(std::move(entry.name));
  }
  return result;
}

HostValue<EntryInfo> FakeFileSystem::lookUp(const std::string& path) {
  HostValue<EntryInfo> result;
  std::shared_ptr<Node> node = find(path, result.error);
  if (node != nullptr) {
    result.value = EntryInfo{
        kindOf(node->kind), static_cast<std::int64_t>(node->data.size()), {1, node->serial}};
  }
  return result;
}

// Neither makes nor empties a file. The sharing mode is not used: several handles may be open on
// one file, each with its own position.
HostValue<FileHandle> FakeFileSystem::open(const std::string& path, FileAccess access,
                                           FileSharing) {
  HostValue<FileHandle> result;
  std::shared_ptr<Node> node = find(path, result.error);
  if (node == nullptr) {
    return result;
  }
  bool reads = access != FileAccess::kWrite;
  bool writes = access != FileAccess::kRead;
  if (node->kind == NodeKind::kDirectory) {
    result.error = HostError::kIsADirectory;
  } else if (node->kind == NodeKind::kPlantedLink || (reads && (node->mode & kReadBit) == 0) ||
             (writes && (node->mode & kWriteBit) == 0)) {
    result.error = HostError::kAccessDenied;
  } else {
    result.value = keep(OpenFile{node, access, 0, {}, {}});
  }
  return result;
}

HostValue<std::size_t> FakeFileSystem::read(FileHandle h, char* buffer, std::size_t count) {
  HostValue<std::size_t> result;
  OpenFile* file = handle(h, false);
  if (file == nullptr || file->access == FileAccess::kWrite) {
    result.error = HostError::kBadHandle;
    return result;
  }
  const std::string& data = file->node->data;
  // seek may go past the end, where the unsigned subtraction would wrap round. Of 10 bytes,
  // position 7 leaves 3 and position 20 leaves 0, which reads as the end of the file and not as an
  // error.
  std::size_t available = file->position < data.size() ? data.size() - file->position : 0;
  result.value = std::min(available, count);
  if (result.value > 0) {
    std::memcpy(buffer, data.data() + file->position, result.value);
  }
  file->position += result.value;
  return result;
}

HostValue<std::size_t> FakeFileSystem::write(FileHandle h, const char* data, std::size_t count) {
  HostValue<std::size_t> result;
  // Searches the table itself, since handle() admits one kind at a time and both kinds can be
  // written.
  auto it = handles_.find(static_cast<int>(h));
  if (it == handles_.end() || it->second.access == FileAccess::kRead) {
    result.error = HostError::kBadHandle;
    return result;
  }
  OpenFile& file = it->second;
  // An open file changes at once, for its other handles and names too; a replacement gathers its
  // bytes in the handle.
  std::string& bytes = file.target.empty() ? file.node->data : file.data;
  // replace needs the position inside the string, so the string grows first: 2 bytes at position 5
  // of a 3-byte file make it 7 long, with zeros at 3 and 4.
  if (bytes.size() < file.position + count) {
    bytes.resize(file.position + count, '\0');
  }
  bytes.replace(file.position, count, data, count);
  file.position += count;
  result.value = count;
  return result;
}

HostValue<std::int64_t> FakeFileSystem::size(FileHandle h) {
  HostValue<std::int64_t> result;
  OpenFile* file = handle(h, false);
  if (file == nullptr) {
    result.error = HostError::kBadHandle;
    return result;
  }
  result.value = static_cast<std::int64_t>(file->node->data.size());
  return result;
}

HostResult FakeFileSystem::seek(FileHandle h, std::int64_t offset) {
  OpenFile* file = handle(h, false);
  if (file == nullptr) {
    return HostResult{HostError::kBadHandle};
  }
  if (offset < 0) {
    return HostResult{HostError::kInvalidArgument};
  }
  file->position = static_cast<std::size_t>(offset);
  return HostResult{};
}

HostResult FakeFileSystem::close(FileHandle h) {
  if (handle(h, false) == nullptr) {
    return HostResult{HostError::kBadHandle};
  }
  handles_.erase(static_cast<int>(h));
  return HostResult{};
}

// The order decides which error a target with several obstacles gets: a planted link on the way to
// the folder or in its place, then a folder that is missing or no directory, then what stands at
// the target, then the permissions. A missing target is no obstacle, and a broken link counts as
// missing.
HostError FakeFileSystem::replacementRefusal(const std::string& key) {
  HostError error = HostError::kNone;
  std::shared_ptr<Node> directory = find(parentOf(key), error);
  if (error == HostError::kAccessDenied) {
    return error;
  }
  std::shared_ptr<Node> old = find(key, error);
  if (directory != nullptr && directory->kind == NodeKind::kPlantedLink) {
    return HostError::kAccessDenied;
  }
  if (directory == nullptr || directory->kind != NodeKind::kDirectory) {
    return HostError::kPathNotFound;
  }
  if (old != nullptr && old->kind == NodeKind::kPlantedLink) {
    return HostError::kAccessDenied;
  }
  if (old != nullptr && old->kind == NodeKind::kDirectory) {
    return HostError::kIsADirectory;
  }
  // The folder needs its owner's write bit, the old file just one write bit of any class: 0020
  // passes, 0444 does not.
  if ((directory->mode & kWriteBit) == 0 || (old != nullptr && (old->mode & kAnyWriteBit) == 0)) {
    return HostError::kAccessDenied;
  }
  return HostError::kNone;
}

HostValue<FileHandle> FakeFileSystem::beginReplacement(const std::string& target) {
  HostValue<FileHandle> result;
  std::string key = canonical(target, workingDirectory_);
  result.error = replacementRefusal(key);
  if (result.ok()) {
    // The key is canonical, so a later change of working directory does not move the target, and
    // it is not empty, which marks the handle as a replacement.
    result.value = keep(OpenFile{nullptr, FileAccess::kWrite, 0, key, {}});
  }
  return result;
}

HostResult FakeFileSystem::checkReplacement(const std::string& target) {
  return HostResult{replacementRefusal(canonical(target, workingDirectory_))};
}

HostResult FakeFileSystem::finishReplacement(FileHandle h) {
  // Nothing of the fake waits for a disk: the replacement is as it was.
  return HostResult{handle(h, true) == nullptr ? HostError::kBadHandle : HostError::kNone};
}

HostResult FakeFileSystem::commitReplacement(FileHandle h) {
  OpenFile* file = handle(h, true);
  if (file == nullptr) {
    return HostResult{HostError::kBadHandle};
  }
  HostError error = HostError::kNone;
  std::shared_ptr<Node> old = find(file->target, error);
  std::uint32_t mode = old != nullptr ? old->mode : kNewFileMode;
  // The old node is not written to, so its open handles and other names keep the old bytes. The
  // handle must be erased after this line, because `file` points into its entry.
  nodes_[file->target] = makeNode(NodeKind::kFile, std::move(file->data), mode);
  handles_.erase(static_cast<int>(h));
  return HostResult{};
}

void FakeFileSystem::abandonReplacement(FileHandle h) noexcept {
  // Other handles are ignored, so a call after the commit does nothing. The tree is still
  // untouched, so there is nothing to undo.
  if (handle(h, true) != nullptr) {
    handles_.erase(static_cast<int>(h));
  }
}

FolderFlushResult FakeFileSystem::flushReplacedFolders() {
  ++folderFlushes_;
  return FolderFlushResult{};
}

}  // namespace arealist::testing
