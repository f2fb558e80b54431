#include "testing/fake_host_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>

namespace arealist {
namespace {

std::string parentOf(const std::string& treePath) {
  std::size_t slash = treePath.rfind('/');
  return slash == 0 ? std::string("/") : treePath.substr(0, slash);
}

std::string join(const std::string& directory, const std::string& name) {
  return directory == "/" ? "/" + name : directory + "/" + name;
}

std::deque<std::string> splitPath(const std::string& path) {
  std::deque<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) {
      slash = path.size();
    }
    if (slash > start) {
      parts.push_back(path.substr(start, slash - start));
    }
    start = slash + 1;
  }
  return parts;
}

constexpr std::uint32_t kReadBit = 0400;
constexpr std::uint32_t kWriteBit = 0200;

}  // namespace

FakeFileSystem::FakeFileSystem() {
  auto root = std::make_shared<Node>();
  root->type = HostEntryType::kDirectory;
  root->info.type = HostEntryType::kDirectory;
  root->info.mode = 0755;
  nodes_["/"] = root;
}

std::string FakeFileSystem::absolute(const std::string& path) const {
  if (!path.empty() && path[0] == '/') {
    return path;
  }
  return cwd_ + "/" + path;
}

std::shared_ptr<FakeFileSystem::Node> FakeFileSystem::find(const std::string& treePath) const {
  auto it = nodes_.find(treePath);
  return it == nodes_.end() ? nullptr : it->second;
}

std::string FakeFileSystem::locate(const std::string& path, bool followLast, int& error) const {
  error = 0;
  std::deque<std::string> rest = splitPath(absolute(path));
  std::string current = "/";
  int links = 0;
  while (!rest.empty()) {
    std::string part = rest.front();
    rest.pop_front();
    if (part == ".") {
      continue;
    }
    if (part == "..") {
      current = parentOf(current);
      continue;
    }
    std::string candidate = join(current, part);
    auto node = find(candidate);
    bool last = rest.empty();
    if (node == nullptr) {
      if (!last) {
        error = ENOENT;
      }
      return candidate;
    }
    if (node->type == HostEntryType::kSymlink && (!last || followLast)) {
      if (++links > 40) {
        error = ELOOP;
        return candidate;
      }
      std::deque<std::string> target = splitPath(node->data);
      rest.insert(rest.begin(), target.begin(), target.end());
      if (!node->data.empty() && node->data[0] == '/') {
        current = "/";
      }
      continue;
    }
    if (!last && node->type != HostEntryType::kDirectory) {
      error = ENOTDIR;
      return candidate;
    }
    current = candidate;
  }
  return current;
}

bool FakeFileSystem::allows(const Node& node, std::uint32_t bit) const {
  return root || (node.info.mode & bit) != 0;
}

void FakeFileSystem::ensureParents(const std::string& path) {
  std::string parent = parentOf(absolute(path));
  if (!exists(parent)) {
    addDirectory(parent);
  }
}

void FakeFileSystem::addDirectory(const std::string& path, std::uint32_t mode) {
  ensureParents(path);
  int error = 0;
  std::string treePath = locate(path, true, error);
  if (auto existing = find(treePath)) {
    existing->info.mode = mode;
    return;
  }
  auto node = std::make_shared<Node>();
  node->type = HostEntryType::kDirectory;
  node->info.type = HostEntryType::kDirectory;
  node->info.mode = mode;
  node->info.owner = user;
  node->info.group = userGroup;
  nodes_[treePath] = node;
}

void FakeFileSystem::addFile(const std::string& path, std::string contents, std::uint32_t mode,
                             std::uint32_t owner, std::uint32_t group) {
  ensureParents(path);
  int error = 0;
  std::string treePath = locate(path, true, error);
  auto node = std::make_shared<Node>();
  node->data = std::move(contents);
  node->info.mode = mode;
  node->info.owner = owner;
  node->info.group = group;
  nodes_[treePath] = node;
}

void FakeFileSystem::addSymlink(const std::string& path, const std::string& target) {
  ensureParents(path);
  int error = 0;
  std::string treePath = locate(path, false, error);
  auto node = std::make_shared<Node>();
  node->type = HostEntryType::kSymlink;
  node->info.type = HostEntryType::kSymlink;
  node->info.mode = 0777;
  node->data = target;
  nodes_[treePath] = node;
}

void FakeFileSystem::removeEntry(const std::string& path) {
  int error = 0;
  std::string treePath = locate(path, false, error);
  nodes_.erase(treePath);
  std::string prefix = treePath + "/";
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
  int error = 0;
  cwd_ = locate(path, true, error);
}

bool FakeFileSystem::exists(const std::string& path) const {
  int error = 0;
  std::string treePath = locate(path, false, error);
  return error == 0 && find(treePath) != nullptr;
}

std::optional<std::string> FakeFileSystem::contents(const std::string& path) const {
  int error = 0;
  std::string treePath = locate(path, true, error);
  auto node = error == 0 ? find(treePath) : nullptr;
  if (node == nullptr || node->type != HostEntryType::kRegular) {
    return std::nullopt;
  }
  return node->data;
}

std::optional<HostEntryInfo> FakeFileSystem::info(const std::string& path) const {
  int error = 0;
  std::string treePath = locate(path, true, error);
  auto node = error == 0 ? find(treePath) : nullptr;
  if (node == nullptr) {
    return std::nullopt;
  }
  return describe(*node);
}

std::vector<std::string> FakeFileSystem::allPaths() const {
  std::vector<std::string> paths;
  for (const auto& entry : nodes_) {
    paths.push_back(entry.first);
  }
  return paths;
}

void FakeFileSystem::failCall(long n, int error) {
  faults_.push_back({std::nullopt, n, false, error});
}

void FakeFileSystem::failFromCall(long n, int error) {
  faults_.push_back({std::nullopt, n, true, error});
}

void FakeFileSystem::failOperation(HostCall call, int error, long nth, bool andLater) {
  faults_.push_back({call, nth, andLater, error});
}

void FakeFileSystem::clearFaults() {
  faults_.clear();
}

int FakeFileSystem::countCall(HostCall call, std::string subject) {
  ++calls_;
  long& ofKind = callsOf_[static_cast<std::size_t>(call)];
  ++ofKind;
  int error = 0;
  for (const Fault& fault : faults_) {
    if (fault.call.has_value() && *fault.call != call) {
      continue;
    }
    long count = fault.call.has_value() ? ofKind : calls_;
    if (count == fault.nth || (fault.andLater && count > fault.nth)) {
      error = fault.error;
      break;
    }
  }
  callLog_.push_back(CallRecord{call, std::move(subject), error});
  return error;
}

std::string FakeFileSystem::handlePath(int handle) const {
  auto it = handles_.find(handle);
  return it == handles_.end() ? std::string() : it->second.path;
}

std::string FakeFileSystem::enterPath(HostCall call, const std::string& path, bool followLast,
                                      int& error) {
  if ((error = countCall(call, path)) != 0) {
    return std::string();
  }
  return locate(path, followLast, error);
}

FakeFileSystem::OpenFile* FakeFileSystem::enterHandle(HostCall call, int handle, int& error) {
  if ((error = countCall(call, handlePath(handle))) != 0) {
    return nullptr;
  }
  auto it = handles_.find(handle);
  if (it == handles_.end()) {
    error = EBADF;
    return nullptr;
  }
  return &it->second;
}

HostEntryInfo FakeFileSystem::describe(const Node& node) {
  HostEntryInfo result = node.info;
  result.type = node.type;
  result.size = static_cast<std::int64_t>(node.data.size());
  return result;
}

std::vector<std::string> FakeFileSystem::openHandlePaths() const {
  std::vector<std::string> paths;
  for (const auto& [handle, file] : handles_) {
    paths.push_back(file.path);
  }
  return paths;
}

std::optional<std::string> FakeFileSystem::environment(const std::string& name) {
  auto it = environment_.find(name);
  if (it == environment_.end()) {
    return std::nullopt;
  }
  return it->second;
}

HostValue<std::string> FakeFileSystem::workingDirectory() {
  HostValue<std::string> result;
  result.error = countCall(HostCall::kWorkingDirectory, std::string());
  if (result.ok()) {
    result.value = cwd_;
  }
  return result;
}

HostValue<std::vector<std::string>> FakeFileSystem::listDirectory(const std::string& path) {
  HostValue<std::vector<std::string>> result;
  std::string treePath = enterPath(HostCall::kListDirectory, path, true, result.error);
  if (result.error != 0) {
    return result;
  }
  auto node = find(treePath);
  if (node == nullptr) {
    result.error = ENOENT;
  } else if (node->type != HostEntryType::kDirectory) {
    result.error = ENOTDIR;
  } else if (!allows(*node, kReadBit)) {
    result.error = EACCES;
  } else {
    std::string prefix = treePath == "/" ? "/" : treePath + "/";
    for (auto it = nodes_.lower_bound(prefix); it != nodes_.end() && it->first.starts_with(prefix);
         ++it) {
      std::string name = it->first.substr(prefix.size());
      if (!name.empty() && name.find('/') == std::string::npos) {
        result.value.push_back(name);
      }
    }
    // The host gives no order; neither does the fake.
    std::reverse(result.value.begin(), result.value.end());
  }
  return result;
}

HostValue<HostEntryInfo> FakeFileSystem::status(const std::string& path) {
  return entryStatus(path, HostCall::kStatus, true);
}

HostValue<HostEntryInfo> FakeFileSystem::linkStatus(const std::string& path) {
  return entryStatus(path, HostCall::kLinkStatus, false);
}

HostValue<HostEntryInfo> FakeFileSystem::entryStatus(const std::string& path, HostCall call,
                                                     bool followLast) {
  HostValue<HostEntryInfo> result;
  std::string treePath = enterPath(call, path, followLast, result.error);
  if (result.error != 0) {
    return result;
  }
  auto node = find(treePath);
  if (node == nullptr) {
    result.error = ENOENT;
    return result;
  }
  result.value = describe(*node);
  return result;
}

HostValue<std::string> FakeFileSystem::readLink(const std::string& path) {
  HostValue<std::string> result;
  std::string treePath = enterPath(HostCall::kReadLink, path, false, result.error);
  if (result.error != 0) {
    return result;
  }
  auto node = find(treePath);
  if (node == nullptr) {
    result.error = ENOENT;
  } else if (node->type != HostEntryType::kSymlink) {
    result.error = EINVAL;
  } else {
    result.value = node->data;
  }
  return result;
}

HostValue<int> FakeFileSystem::open(const std::string& path, OpenIntent intent,
                                    std::uint32_t createMode) {
  HostValue<int> result;
  bool create = intent == OpenIntent::kCreateNew;
  std::string treePath = enterPath(HostCall::kOpen, path, !create, result.error);
  if (result.error != 0) {
    return result;
  }
  auto node = find(treePath);
  if (create) {
    if (node != nullptr) {
      result.error = EEXIST;
      return result;
    }
    auto parent = find(parentOf(treePath));
    if (!allows(*parent, kWriteBit)) {
      result.error = EACCES;
      return result;
    }
    node = std::make_shared<Node>();
    node->info.mode = createMode & 07777;
    node->info.owner = user;
    node->info.group = userGroup;
    nodes_[treePath] = node;
  } else if (node == nullptr) {
    result.error = ENOENT;
    return result;
  } else {
    bool reads = intent == OpenIntent::kRead || intent == OpenIntent::kReadWrite;
    bool writes = intent != OpenIntent::kRead;
    if (node->type == HostEntryType::kDirectory && writes) {
      result.error = EISDIR;
      return result;
    }
    if ((reads && !allows(*node, kReadBit)) || (writes && !allows(*node, kWriteBit))) {
      result.error = EACCES;
      return result;
    }
  }
  int handle = 3;
  while (handles_.count(handle) != 0) {
    ++handle;
  }
  handles_[handle] = OpenFile{node, 0, intent, path};
  result.value = handle;
  return result;
}

HostValue<HostEntryInfo> FakeFileSystem::handleStatus(int handle) {
  HostValue<HostEntryInfo> result;
  OpenFile* file = enterHandle(HostCall::kHandleStatus, handle, result.error);
  if (file == nullptr) {
    return result;
  }
  result.value = describe(*file->node);
  return result;
}

HostValue<std::int64_t> FakeFileSystem::read(int handle, char* buffer, std::size_t count) {
  HostValue<std::int64_t> result;
  OpenFile* file = enterHandle(HostCall::kRead, handle, result.error);
  if (file == nullptr) {
    return result;
  }
  if (file->intent == OpenIntent::kWrite || file->intent == OpenIntent::kCreateNew) {
    result.error = EBADF;
    return result;
  }
  if (file->node->type == HostEntryType::kDirectory) {
    result.error = EISDIR;
    return result;
  }
  const std::string& data = file->node->data;
  std::size_t position = static_cast<std::size_t>(file->position);
  std::size_t available = position < data.size() ? data.size() - position : 0;
  std::size_t got = std::min(available, count);
  if (got > 0) {
    std::memcpy(buffer, data.data() + position, got);
  }
  file->position += static_cast<std::int64_t>(got);
  result.value = static_cast<std::int64_t>(got);
  return result;
}

HostValue<std::int64_t> FakeFileSystem::write(int handle, const char* data, std::size_t count) {
  HostValue<std::int64_t> result;
  OpenFile* file = enterHandle(HostCall::kWrite, handle, result.error);
  if (file == nullptr) {
    return result;
  }
  if (file->intent == OpenIntent::kRead) {
    result.error = EBADF;
    return result;
  }
  std::string& contents = file->node->data;
  std::size_t position = static_cast<std::size_t>(file->position);
  if (contents.size() < position + count) {
    contents.resize(position + count, '\0');
  }
  contents.replace(position, count, data, count);
  file->position += static_cast<std::int64_t>(count);
  result.value = static_cast<std::int64_t>(count);
  return result;
}

HostValue<std::int64_t> FakeFileSystem::seek(int handle, std::int64_t offset, SeekFrom from) {
  HostValue<std::int64_t> result;
  OpenFile* file = enterHandle(HostCall::kSeek, handle, result.error);
  if (file == nullptr) {
    return result;
  }
  std::int64_t base = from == SeekFrom::kStart ? 0
                      : from == SeekFrom::kCurrent
                          ? file->position
                          : static_cast<std::int64_t>(file->node->data.size());
  if (base + offset < 0) {
    result.error = EINVAL;
    return result;
  }
  file->position = base + offset;
  result.value = file->position;
  return result;
}

HostResult FakeFileSystem::sync(int handle) {
  HostResult result;
  enterHandle(HostCall::kSync, handle, result.error);
  return result;
}

HostResult FakeFileSystem::changeMode(int handle, std::uint32_t mode) {
  HostResult result;
  OpenFile* file = enterHandle(HostCall::kChangeMode, handle, result.error);
  if (file == nullptr) {
    return result;
  }
  if (!root && file->node->info.owner != user) {
    result.error = EPERM;
  } else {
    file->node->info.mode = mode & 07777;
  }
  return result;
}

HostResult FakeFileSystem::changeOwner(int handle, std::uint32_t owner, std::uint32_t group) {
  HostResult result;
  OpenFile* file = enterHandle(HostCall::kChangeOwner, handle, result.error);
  if (file == nullptr) {
    return result;
  }
  if (!root) {
    result.error = EPERM;
  } else {
    file->node->info.owner = owner;
    file->node->info.group = group;
  }
  return result;
}

HostResult FakeFileSystem::close(int handle) {
  HostResult result;
  // A failing close still releases the handle, as close(2) does.
  result.error = countCall(HostCall::kClose, handlePath(handle));
  if (handles_.erase(handle) == 0 && result.ok()) {
    result.error = EBADF;
  }
  return result;
}

HostResult FakeFileSystem::rename(const std::string& from, const std::string& to) {
  HostResult result;
  std::string fromPath = enterPath(HostCall::kRename, from, false, result.error);
  if (result.error != 0) {
    return result;
  }
  std::string toPath = locate(to, false, result.error);
  if (result.error != 0) {
    return result;
  }
  auto node = find(fromPath);
  if (node == nullptr) {
    result.error = ENOENT;
    return result;
  }
  auto fromParent = find(parentOf(fromPath));
  auto toParent = find(parentOf(toPath));
  if (!allows(*fromParent, kWriteBit) || !allows(*toParent, kWriteBit)) {
    result.error = EACCES;
    return result;
  }
  if (fromPath == toPath) {
    return result;
  }
  auto target = find(toPath);
  if (target != nullptr && target->type == HostEntryType::kDirectory &&
      node->type != HostEntryType::kDirectory) {
    result.error = EISDIR;
    return result;
  }
  std::vector<std::pair<std::string, std::shared_ptr<Node>>> moved;
  std::string prefix = fromPath + "/";
  for (auto it = nodes_.lower_bound(prefix); it != nodes_.end() && it->first.starts_with(prefix);) {
    moved.emplace_back(toPath + it->first.substr(fromPath.size()), it->second);
    it = nodes_.erase(it);
  }
  nodes_.erase(fromPath);
  nodes_[toPath] = node;
  for (auto& entry : moved) {
    nodes_[entry.first] = entry.second;
  }
  return result;
}

HostResult FakeFileSystem::unlink(const std::string& path) {
  HostResult result;
  std::string treePath = enterPath(HostCall::kUnlink, path, false, result.error);
  if (result.error != 0) {
    return result;
  }
  auto node = find(treePath);
  if (node == nullptr) {
    result.error = ENOENT;
  } else if (node->type == HostEntryType::kDirectory) {
    result.error = EISDIR;
  } else if (!allows(*find(parentOf(treePath)), kWriteBit)) {
    result.error = EACCES;
  } else {
    nodes_.erase(treePath);
  }
  return result;
}

void FakeFileSystem::notePendingTemp(const std::string& path) {
  pending_.push_back(path);
}

void FakeFileSystem::forgetPendingTemp(const std::string& path) {
  pending_.erase(std::remove(pending_.begin(), pending_.end(), path), pending_.end());
}

}  // namespace arealist
