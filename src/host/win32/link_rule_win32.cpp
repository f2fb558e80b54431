#include "host/win32/link_rule_win32.h"

namespace arealist {
namespace {

// Links followed in one path before giving up.
constexpr int kMaxLinks = 40;

bool isSeparator(wchar_t c) {
  return c == L'\\' || c == L'/';
}

bool startsWith(std::wstring_view text, std::wstring_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The length of the root of an absolute path ("C:\", "\\server\share\",
// "\\?\C:\", "\\?\UNC\server\share\", "\\?\Volume{...}\"), its last separator
// included.
std::size_t rootLength(std::wstring_view path) {
  std::size_t start = 0;
  if (startsWith(path, L"\\\\?\\UNC\\")) {
    start = 8;
  } else if (startsWith(path, L"\\\\?\\")) {
    start = 4;
    if (path.size() >= 6 && path[5] == L':') {
      return std::min<std::size_t>(path.size(), 7);
    }
    // A volume's name, up to its separator.
    std::size_t end = path.find(L'\\', start);
    return end == std::wstring_view::npos ? path.size() : end + 1;
  } else if (startsWith(path, L"\\\\")) {
    start = 2;
  } else {
    return std::min<std::size_t>(path.size(), 3);
  }
  // A share: its server and its name.
  std::size_t server = path.find(L'\\', start);
  if (server == std::wstring_view::npos) {
    return path.size();
  }
  std::size_t share = path.find(L'\\', server + 1);
  return share == std::wstring_view::npos ? path.size() : share + 1;
}

// The parts of `path` after its root.
std::vector<std::wstring> partsOf(std::wstring_view path) {
  std::vector<std::wstring> parts;
  std::size_t begin = rootLength(path);
  while (begin < path.size()) {
    std::size_t end = begin;
    while (end < path.size() && !isSeparator(path[end])) {
      ++end;
    }
    if (end > begin) {
      parts.emplace_back(path.substr(begin, end - begin));
    }
    begin = end + 1;
  }
  return parts;
}

// The path of a link's target as a path of the host: \??\ (the object manager's
// name) taken off, \??\UNC\ made a share's name again.
std::wstring hostFormOf(const std::wstring& target) {
  if (startsWith(target, L"\\??\\UNC\\")) {
    return L"\\\\" + target.substr(8);
  }
  if (startsWith(target, L"\\??\\")) {
    const std::wstring rest = target.substr(4);
    // A drive's path stands as it is; any other (a volume's) keeps its prefix.
    return rest.size() >= 2 && rest[1] == L':' ? rest : L"\\\\?\\" + rest;
  }
  return target;
}

bool isAbsolute(std::wstring_view path) {
  return startsWith(path, L"\\\\") || (path.size() >= 3 && path[1] == L':' && isSeparator(path[2]));
}

}  // namespace

bool mayFollowLink(LinkOwner owner) {
  return owner == LinkOwner::kRunningAccount || owner == LinkOwner::kAdministrator;
}

std::wstring joinedPath(const std::wstring& base, std::wstring_view relative) {
  const std::size_t root = rootLength(base);
  std::vector<std::wstring> parts = partsOf(base);
  for (const std::wstring& part : partsOf(std::wstring(L"C:\\") + std::wstring(relative))) {
    if (part == L"..") {
      if (!parts.empty()) {
        parts.pop_back();
      }
    } else if (part != L".") {
      parts.push_back(part);
    }
  }
  std::wstring joined = base.substr(0, root);
  if (!joined.empty() && !isSeparator(joined.back())) {
    joined += L'\\';
  }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    joined += (i == 0 ? L"" : L"\\") + parts[i];
  }
  return joined;
}

PathJudgement judgePath(const std::wstring& path, PathAnswers& answers) {
  PathJudgement judgement;
  std::wstring folder = path.substr(0, rootLength(path));
  if (!folder.empty() && !isSeparator(folder.back())) {
    folder += L'\\';
  }
  const std::vector<std::wstring> parts = partsOf(path);
  // The parts still to walk, the next one last.
  std::vector<std::wstring> stack(parts.rbegin(), parts.rend());
  int links = 0;
  std::wstring reached = folder;
  while (!stack.empty()) {
    const std::wstring part = stack.back();
    stack.pop_back();
    const std::wstring entry =
        reached + (reached.empty() || isSeparator(reached.back()) ? L"" : L"\\") + part;
    const bool last = stack.empty();
    const EntryAnswer answer = answers.entryAt(entry);
    if (!answer.link) {
      reached = entry;
      continue;
    }
    if (!mayFollowLink(answer.owner)) {
      if (!last) {
        judgement.error = HostError::kAccessDenied;
        return judgement;
      }
      judgement.path = entry;
      judgement.untrustedEnd = true;
      return judgement;
    }
    if (++links > kMaxLinks) {
      judgement.error = HostError::kIoError;
      return judgement;
    }
    if (!answer.target.has_value()) {
      // Followed by the system.
      reached = entry;
      judgement.endsInUntoldLink = last;
      continue;
    }
    const std::wstring target = hostFormOf(*answer.target);
    const std::wstring leadsTo =
        isAbsolute(target) ? joinedPath(target, L"") : joinedPath(reached, target);
    // The target is walked from its root, its own links judged.
    std::vector<std::wstring> targetParts = partsOf(leadsTo);
    reached = leadsTo.substr(0, rootLength(leadsTo));
    for (auto it = targetParts.rbegin(); it != targetParts.rend(); ++it) {
      stack.push_back(*it);
    }
  }
  judgement.path = reached;
  return judgement;
}

}  // namespace arealist
