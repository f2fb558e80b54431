// The host file system on Windows: each call is the wide-character Win32 call it
// names, with the program's UTF-8 paths turned into UTF-16 at the call (a path that is
// not valid UTF-8 is kInvalidArgument) and the names the system gives turned back.
// GetLastError() is saved at once and turned into a HostError (win32_errors.h).
// Paths are those of a file system with drives (DrivePaths): the system itself finds
// a name whatever its case. Handles are not inherited by programs the process starts.
//
// Windows has real share modes: the sharing part of an open is the matching
// FILE_SHARE_* flags (deny all: none; deny write: read; deny read: write; deny none and
// compatibility mode: read and write, as Windows' own DOS support opens compatibility
// mode), so an open that another program's share mode forbids fails as busy, as on
// DOS with SHARE loaded.
//
// Every path goes through the host's one path rule (link_rule_win32.h) before it is
// used: a symbolic link or a junction on any part of it that belongs neither to the
// account running the program nor to an administrator is never followed. Listing,
// opening, replacing or checking a replacement through such a link is kAccessDenied;
// looking one up as the last part shows something that is no file (kOther). A
// trusted link at a replacement's target is replaced through the file it names, in
// that file's folder; the link stays.
//
// Every path is handed to the system in the form systemPath() gives
// (long_paths_win32.h): as it stands while it is short, absolute and with the
// prefix \\?\ when it would pass MAX_PATH.
//
// A replacement: a directory at the target's path is kIsADirectory, a device is never
// replaced (kAccessDenied). The new file is made beside the target under a name of
// its own that nobody can guess (new_file_names.h: ".arealist-" and 12 characters
// from the system's random source), created only where no entry has that name
// (CREATE_NEW) and held open, sharing nothing, until it is put in place or removed:
// while a run writes it, no other run, user or program can open, rename or remove it.
// It is written through to the disk (FILE_FLAG_WRITE_THROUGH). The commit flushes it,
// gives it what is kept of the old file (its hidden, system and not-indexed
// attributes, and its own access rules where it has any: a DACL protected from the
// folder's or with entries of its own) and renames it over the target through its own
// handle, written through as MoveFileExW's MOVEFILE_WRITE_THROUGH is; the target is
// spelt as the disk spells the old file's name, so the name keeps its case. While
// another program holds the old file open without delete sharing (a caller reading it
// on the board) it cannot be replaced: the commit tries again a few times, waiting
// between tries, and then fails as busy, the old file whole; a failure on the way
// removes the new file.
//
// Before its first new file in a folder the file system removes the new files that
// killed runs left there: an entry whose name has the form of a new file's, that is a
// plain file (no folder, link or junction) and that can be opened for deletion. Every
// live run holds its new file open without delete sharing, so a file of a live run
// cannot be opened so and stays, whatever process, session or machine made it. The
// new files being written are listed for removePendingTempFiles(), which the console's
// control handler calls before the process ends.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/drive_paths.h"
#include "host/file_system.h"
#include "host/win32/link_rule_win32.h"

namespace arealist {

// How a commit tries again while the old file is held open without delete sharing:
// `attempts` tries in all, `wait` called between two of them with the number of the
// try that failed (from 1).
struct ReplaceRetry {
  int attempts = 20;
  std::function<void(int failedAttempt)> wait = [](int) { ::Sleep(100); };
};

// What the system tells of the entry at a path for the one path rule: whether it is a
// link (a reparse point whose tag stands for another name, or one without a tag, as
// wine shows a POSIX symbolic link), its owner (GetSecurityInfo) and its target
// (FSCTL_GET_REPARSE_POINT). A link that cannot be looked at is another's.
class SystemPathAnswers : public PathAnswers {
 public:
  EntryAnswer entryAt(const std::wstring& path) override;
};

class Win32FileSystem : public HostFileSystem {
 public:
  // `answers`, when given, stands in for what the system tells of links (a test's
  // double); it lives as long as the file system.
  explicit Win32FileSystem(ReplaceRetry retry = {}, PathAnswers* answers = nullptr)
      : retry_(std::move(retry)), answers_(answers != nullptr ? answers : &systemAnswers_) {}
  // Closes the files still open and abandons the replacements still in progress.
  ~Win32FileSystem() override;
  Win32FileSystem(const Win32FileSystem&) = delete;
  Win32FileSystem& operator=(const Win32FileSystem&) = delete;

  const HostPaths& paths() override { return paths_; }
  std::optional<std::string> environment(const std::string& name) override;
  HostValue<std::string> workingDirectory() override;
  HostValue<std::vector<std::string>> listDirectory(const std::string& path) override;
  HostValue<EntryInfo> lookUp(const std::string& path) override;
  HostValue<FileHandle> open(const std::string& path, FileAccess access,
                             FileSharing sharing) override;
  HostValue<std::size_t> read(FileHandle handle, char* buffer, std::size_t count) override;
  HostValue<std::size_t> write(FileHandle handle, const char* data, std::size_t count) override;
  HostValue<std::int64_t> size(FileHandle handle) override;
  HostResult seek(FileHandle handle, std::int64_t offset) override;
  HostResult close(FileHandle handle) override;
  HostValue<FileHandle> beginReplacement(const std::string& target) override;
  // Nothing to start: Windows has no call that starts a file's write-back without
  // waiting for it, so the commit flushes the file (FlushFileBuffers) and puts it in
  // place.
  HostResult finishReplacement(FileHandle handle) override;
  HostResult commitReplacement(FileHandle handle) override;
  void abandonReplacement(FileHandle handle) noexcept override;
  // The replacement is written and put in place through to the disk, so there is
  // nothing more to flush.
  FolderFlushResult flushReplacedFolders() override { return FolderFlushResult{}; }
  HostResult checkReplacement(const std::string& path) override;

 private:
  struct Replacement {
    // The target spelt as the disk spells it.
    std::wstring target;
    std::wstring temp;
  };
  struct OpenFile {
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::optional<Replacement> replacement;
    // What the file was opened for; a replacement is written only.
    FileAccess access = FileAccess::kWrite;
  };

  // `path` judged by the one path rule.
  PathJudgement judged(const std::wstring& path);
  // What a trusted link at the end of a path whose target the system does not tell
  // stands for: itself, for the system to follow (a listing, an open), or the file it
  // leads to (a replacement, which would otherwise put the new file in its place).
  enum class LinkAtEnd { kAsItStands, kToItsFile };
  // The path that `path` leads to by the rule; kAccessDenied for a link that may not
  // be followed, on the way or at the end.
  HostValue<std::wstring> followedPath(const std::string& path, LinkAtEnd end);

  // The open file of `handle`; null when it is not open.
  OpenFile* find(FileHandle handle);
  FileHandle add(OpenFile file);
  // The new file, open as `handle`, in place of the target, trying again while the
  // old file is held open without delete sharing.
  HostError putInPlace(HANDLE handle, const Replacement& replacement);
  // Removes, once per folder, the new files that killed runs left in `folder`.
  void sweepOnce(const std::wstring& folder);

  DrivePaths paths_;
  ReplaceRetry retry_;
  SystemPathAnswers systemAnswers_;
  PathAnswers* answers_;
  std::map<int, OpenFile> files_;
  int nextHandle_ = 1;
  // The folders swept of the new files of killed runs.
  std::set<std::wstring> swept_;
};

// Marks every new file of a replacement still in progress for deletion through its
// own handle (it goes when the handle is closed, at the latest when the process ends)
// and refuses new ones from then on: the process is about to end. Safe from any
// thread; the console's control handler calls it.
void removePendingTempFiles() noexcept;

}  // namespace arealist
