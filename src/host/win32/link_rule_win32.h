// The one path rule of the Windows host: a link on any part of a path (a symbolic
// link or a junction, the reparse points that stand for another name; the last part
// or any folder on the way) is followed only when it may be trusted, that is when it
// belongs to the account running the program or to an administrator (the
// Administrators group, or the system itself). Any other link may have been planted
// by a user who can write its folder, to make the run read or write wherever that
// user chose: it is never followed, on the reading side (refused as a file that may
// not be read) and on the writing side (refused as access is). Up to 40 links are
// followed in one path.
//
// The rule is judged here on what the host tells of each entry (PathAnswers), so that
// it runs in a test against a double: a path is walked part by part, each trusted
// link replaced by where it leads as the system tells it (a relative target taken
// from the link's folder, as the system takes it), so that the links on the way
// there are judged as well; a link whose target the system does not tell (wine's view
// of a POSIX symbolic link) is left for the system to follow.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/file_system.h"

namespace arealist {

// Whose a link is, as far as the rule asks.
enum class LinkOwner { kRunningAccount, kAdministrator, kOther };

// Whether a link of that owner may be followed.
bool mayFollowLink(LinkOwner owner);

// What the host tells of the entry at a path, the entry itself and not what it leads to.
struct EntryAnswer {
  // A reparse point that stands for another name.
  bool link = false;
  LinkOwner owner = LinkOwner::kOther;
  // Where the link leads, as its data says (absolute, or relative to its folder);
  // nullopt when the system does not tell.
  std::optional<std::wstring> target;
};

class PathAnswers {
 public:
  virtual ~PathAnswers() = default;
  // `path` is absolute and clean, in the form of the path judged. An entry that is not
  // there is no link.
  virtual EntryAnswer entryAt(const std::wstring& path) = 0;
};

// The rule's verdict on a path.
struct PathJudgement {
  // kAccessDenied for a link on the way that may not be followed, kIoError for more
  // links than are followed.
  HostError error = HostError::kNone;
  // The path to use: the path with each trusted link whose target is known replaced
  // by that target.
  std::wstring path;
  // The last part is a link that may not be followed (`path` ends at it).
  bool untrustedEnd = false;
  // The last part is a trusted link whose target the system did not tell.
  bool endsInUntoldLink = false;
};

// Judges `path` (absolute and clean: a drive's, a share's, or with the \\?\ or
// \\?\UNC\ prefix).
PathJudgement judgePath(const std::wstring& path, PathAnswers& answers);

// The path made of `base` (an absolute folder) and `relative`, "." and ".." taken
// away as the system takes them from a path.
std::wstring joinedPath(const std::wstring& base, std::wstring_view relative);

}  // namespace arealist
