/*
 * Holds one set of expectations that a host file system must meet, written as parameterized tests
 * so that several hosts can be put through the same ones. A test lays out its files through
 * `disk`, acts through host() on names turned into paths by path(), and mostly checks the outcome
 * through `disk` again, so a host is not judged by its own word alone. Where hosts may rightly
 * differ, as in letter case, share modes or the error for a missing folder, the expected answer is
 * asked of `disk` or of host().paths() instead of being fixed here.
 */
#include "testing/file_system_contract.h"

#include <algorithm>
#include <string>
#include <vector>

#include "host/host_errors.h"
#include "host/host_paths.h"
#include "testing/fault_injecting_file_system.h"

namespace arealist {

// Lets the messages below stream an error as words, as in `<< listed.error`.
std::ostream& operator<<(std::ostream& out, HostError error) {
  return out << testing::hostErrorName(error);
}

namespace testing {

std::string FileSystemContract::readAll(FileHandle handle) {
  std::string text;
  // Smaller than most texts read with it, so that a text takes several reads and each must go on
  // where the last ended: ten bytes come as 4, 4 and 2 when the host fills the buffer, and a read
  // of 0 ends the loop.
  char buffer[4];
  for (;;) {
    HostValue<std::size_t> got = host().read(handle, buffer, sizeof buffer);
    // An error ends the text just as the end of the file does; callers compare the whole text, so
    // a read that broke off shows as a text too short.
    if (!got.ok() || got.value == 0) {
      return text;
    }
    // The buffer has no terminating zero and may be partly filled, so the length has to come from
    // the read.
    text.append(buffer, got.value);
  }
}

namespace {

using Names = std::vector<std::string>;

// The order of a listing is not part of the contract, so names are sorted before they are
// compared. The parameter is a copy, and the caller's list keeps its order.
Names sorted(Names names) {
  std::sort(names.begin(), names.end());
  return names;
}

TEST_P(FileSystemContract, ListsTheNamesOfAFolder) {
  disk->addFile("CONFDESC.DAT", "records");
  disk->addFile("AREALIST.CFG", "");
  disk->addDirectory("DISP");
  // Lies one level down, so it must be missing from the listing of the top folder and appear only
  // in that of DISP.
  disk->addFile("DISP/CONFLIST.BBS", "list");
  HostValue<std::vector<std::string>> listed = host().listDirectory(path(""));
  ASSERT_TRUE(listed.ok()) << listed.error;
  EXPECT_EQ(sorted(listed.value), (Names{"AREALIST.CFG", "CONFDESC.DAT", "DISP"}));
  HostValue<std::vector<DirectoryEntry>> entries = host().listEntries(path(""));
  ASSERT_TRUE(entries.ok()) << entries.error;
  Names entryNames;
  for (const DirectoryEntry& entry : entries.value) {
    entryNames.push_back(entry.name);
    // An identity the listing tells is the one a look-up gives.
    if (entry.identity.known()) {
      // Runs only for entries whose identity the listing tells; a host may leave it unknown
      // without failing here.
      EXPECT_TRUE(sameFile(entry.identity, host().lookUp(path(entry.name)).value.identity))
          << entry.name;
    }
  }
  // The comparison is exact, so entries such as "." and ".." must not be listed either.
  EXPECT_EQ(sorted(entryNames), (Names{"AREALIST.CFG", "CONFDESC.DAT", "DISP"}));
  EXPECT_EQ(host().listDirectory(path("DISP")).value, Names{"CONFLIST.BBS"});
}

TEST_P(FileSystemContract, AListingThatCannotBeMadeSaysWhy) {
  disk->addFile("AREALIST.CFG", "");
  EXPECT_EQ(host().listDirectory(path("AREALIST.CFG")).error, HostError::kPathNotFound)
      << "a file listed as a folder";
  // Which error a missing folder gives depends on the host, so `disk` supplies it; a file used as
  // a folder has the same fixed answer everywhere.
  EXPECT_EQ(host().listDirectory(path("NOWHERE")).error, disk->missingFolderOnTheWay())
      << "a folder that is not there, whose names the listing looks through";
  EXPECT_EQ(host().listDirectory(path("NOWHERE/DEEPER")).error, disk->missingFolderOnTheWay())
      << "a folder on the way that is not there";
}

TEST_P(FileSystemContract, LooksUpFilesAndFolders) {
  disk->addFile("CONFDESC.DAT", "0123456789");
  // Has the same ten bytes as CONFDESC.DAT, so the two identities can differ only if they tell
  // files apart and not sizes or contents.
  disk->addFile("MAKEWILD.DAT", "0123456789");
  disk->addDirectory("DISP");
  HostValue<EntryInfo> file = host().lookUp(path("CONFDESC.DAT"));
  ASSERT_TRUE(file.ok()) << file.error;
  EXPECT_EQ(file.value.kind, EntryKind::kRegular);
  EXPECT_EQ(file.value.size, 10);
  EXPECT_EQ(host().lookUp(path("DISP")).value.kind, EntryKind::kDirectory);
  // Each file has an identity of its own, the same at every look-up.
  const FileIdentity identity = file.value.identity;
  EXPECT_TRUE(identity.known());
  EXPECT_TRUE(sameFile(host().lookUp(path("CONFDESC.DAT")).value.identity, identity));
  EXPECT_FALSE(sameFile(host().lookUp(path("MAKEWILD.DAT")).value.identity, identity));

  // A missing last name and a file in the middle of the path must give different errors: not found
  // here, path not found for the next one.
  EXPECT_EQ(host().lookUp(path("MISSING.DAT")).error, HostError::kNotFound);
  EXPECT_EQ(host().lookUp(path("CONFDESC.DAT/X")).error, HostError::kPathNotFound)
      << "a file on the way";
  EXPECT_EQ(host().lookUp(path("NOWHERE/MISSING.DAT")).error, disk->missingFolderOnTheWay())
      << "a folder on the way that is not there";
}

// A name is found whatever its case on a host that says it finds names so; on any
// other, only as the disk has it. The listing gives the names as the disk has them.
TEST_P(FileSystemContract, FindsANameWhateverItsCaseOnlyWhereTheHostSaysSo) {
  // The mixed case differs from both the upper-case and the lower-case spelling tried below, so
  // each of those needs a host that ignores case.
  disk->addFile("MakeWild.Dat", "board");
  const bool withoutCase = host().paths().findsNamesWithoutCase();
  EXPECT_TRUE(host().lookUp(path("MakeWild.Dat")).ok());
  EXPECT_EQ(host().lookUp(path("MAKEWILD.DAT")).ok(), withoutCase);
  HostValue<FileHandle> opened =
      host().open(path("makewild.dat"), FileAccess::kRead, FileSharing::kDenyNone);
  EXPECT_EQ(opened.ok(), withoutCase);
  if (opened.ok()) {
    EXPECT_EQ(readAll(opened.value), "board");
    host().close(opened.value);
  } else {
    // Where case counts, the other spelling is simply a file that is not there.
    EXPECT_EQ(opened.error, HostError::kNotFound);
  }
  // The stored spelling is expected even after the file was opened under another one, and as the
  // only entry.
  EXPECT_EQ(host().listDirectory(path("")).value, Names{"MakeWild.Dat"});
}

TEST_P(FileSystemContract, ReadsSeeksAndSizesAnOpenFile) {
  disk->addFile("CONFDESC.DAT", "0123456789");
  HostValue<FileHandle> opened =
      host().open(path("CONFDESC.DAT"), FileAccess::kRead, FileSharing::kDenyNone);
  ASSERT_TRUE(opened.ok()) << opened.error;
  char buffer[8] = {};
  // From offset 6 of ten bytes, a read of four gives "6789" and leaves the position exactly at the
  // end, which the next read depends on.
  ASSERT_TRUE(host().seek(opened.value, 6).ok());
  HostValue<std::size_t> got = host().read(opened.value, buffer, 4);
  ASSERT_TRUE(got.ok()) << got.error;
  EXPECT_EQ(std::string(buffer, got.value), "6789");
  // The end of the file is a successful read of no bytes, which is what lets readAll stop.
  EXPECT_EQ(host().read(opened.value, buffer, 4).value, 0u) << "the end of the file";
  EXPECT_EQ(host().size(opened.value).value, 10);
  // Seeking past the end is allowed and by itself gives nothing to read; only a negative offset is
  // refused.
  ASSERT_TRUE(host().seek(opened.value, 20).ok()) << "a position past the end";
  EXPECT_EQ(host().read(opened.value, buffer, 4).value, 0u);
  EXPECT_EQ(host().seek(opened.value, -1).error, HostError::kInvalidArgument);
  // Brings the position back from 20, or the reading of the whole text would find nothing.
  ASSERT_TRUE(host().seek(opened.value, 0).ok());
  EXPECT_EQ(readAll(opened.value), "0123456789");
  EXPECT_TRUE(host().close(opened.value).ok());
  // Nothing is opened between the two closes, so the handle's number cannot have passed to another
  // file.
  EXPECT_EQ(host().close(opened.value).error, HostError::kBadHandle) << "closed twice";
  EXPECT_EQ(host().read(opened.value, buffer, 1).error, HostError::kBadHandle);
}

// A handle takes only the calls it was opened for: any other is refused as a handle
// not open for that call.
TEST_P(FileSystemContract, AFileIsOpenedForWhatItsAccessAsks) {
  disk->addFile("MAKEWILD.DAT", "board");
  char buffer[8] = {};
  HostValue<FileHandle> reading =
      host().open(path("MAKEWILD.DAT"), FileAccess::kRead, FileSharing::kDenyNone);
  ASSERT_TRUE(reading.ok()) << reading.error;
  EXPECT_EQ(host().write(reading.value, "x", 1).error, HostError::kBadHandle)
      << "a write to a file opened for reading";
  host().close(reading.value);
  // Opening for writing must not cut the file short: the read below and the check of the contents
  // at the end still find "board".
  HostValue<FileHandle> writing =
      host().open(path("MAKEWILD.DAT"), FileAccess::kWrite, FileSharing::kDenyNone);
  ASSERT_TRUE(writing.ok()) << writing.error;
  EXPECT_EQ(host().read(writing.value, buffer, 1).error, HostError::kBadHandle)
      << "a read of a file opened for writing";
  host().close(writing.value);
  HostValue<FileHandle> replacing = host().beginReplacement(path("MAKEWILD.DAT"));
  ASSERT_TRUE(replacing.ok()) << replacing.error;
  EXPECT_EQ(host().read(replacing.value, buffer, 1).error, HostError::kBadHandle)
      << "a read of a replacement";
  // Abandoned and not closed, because close does not end a replacement.
  host().abandonReplacement(replacing.value);
  HostValue<FileHandle> both =
      host().open(path("MAKEWILD.DAT"), FileAccess::kReadWrite, FileSharing::kDenyNone);
  ASSERT_TRUE(both.ok()) << both.error;
  EXPECT_EQ(host().read(both.value, buffer, 5).value, 5u);
  host().close(both.value);
  EXPECT_EQ(disk->contents("MAKEWILD.DAT"), "board");
}

TEST_P(FileSystemContract, AnOpenThatCannotBeMadeSaysWhy) {
  disk->addFile("AREALIST.CFG", "x");
  disk->addDirectory("DISP");
  disk->addFile("READONLY.DAT", "r");
  disk->makeReadOnly("READONLY.DAT");
  struct Case {
    const char* what;
    std::string name;
    FileAccess access;
    HostError error;
  };
  std::vector<Case> cases = {
      {"a missing file", "MISSING.DAT", FileAccess::kRead, HostError::kNotFound},
      {"a folder on the way that is not there", "NOWHERE/MISSING.DAT", FileAccess::kRead,
       disk->missingFolderOnTheWay()},
      {"a file on the way", "AREALIST.CFG/X", FileAccess::kRead, HostError::kPathNotFound},
      {"a folder", "DISP", FileAccess::kRead, HostError::kIsADirectory},
  };
  // Some hosts let a read-only file be opened for writing, so this case is added only where `disk`
  // says it is refused.
  if (disk->refusesWritingReadOnlyFiles()) {
    cases.push_back({"a read-only file for reading and writing", "READONLY.DAT",
                     FileAccess::kReadWrite, HostError::kAccessDenied});
  }
  for (const Case& c : cases) {
    EXPECT_EQ(host().open(path(c.name), c.access, FileSharing::kDenyNone).error, c.error) << c.what;
  }
  // Read-only restricts writing alone; the same file must still open for reading.
  HostValue<FileHandle> readOnly =
      host().open(path("READONLY.DAT"), FileAccess::kRead, FileSharing::kDenyNone);
  ASSERT_TRUE(readOnly.ok()) << readOnly.error;
  EXPECT_EQ(readAll(readOnly.value), "r");
  host().close(readOnly.value);
}

// A second open of an open file: refused as busy by a host with share modes when
// either open's sharing forbids the other's access; let in by any other.
TEST_P(FileSystemContract, TheSharingOfAnOpenIsHonouredWhereTheHostHasShareModes) {
  disk->addFile("MAKEWILD.DAT", "board");
  struct Case {
    const char* what;
    FileAccess firstAccess;
    FileSharing firstSharing;
    FileAccess secondAccess;
    FileSharing secondSharing;
    // What a host with share modes should do with the second open; other hosts let every row in.
    bool opensWithShareModes;
  };
  // The rows try the rule both ways: mostly the first open's sharing against the second's access,
  // and in the row about the first one's writing, the second's sharing against an access already
  // granted.
  const Case cases[] = {
      {"deny none beside deny none", FileAccess::kReadWrite, FileSharing::kDenyNone,
       FileAccess::kReadWrite, FileSharing::kDenyNone, true},
      {"deny all keeps every reader out", FileAccess::kRead, FileSharing::kDenyAll,
       FileAccess::kRead, FileSharing::kDenyNone, false},
      {"deny write keeps a writer out", FileAccess::kRead, FileSharing::kDenyWrite,
       FileAccess::kReadWrite, FileSharing::kDenyNone, false},
      {"deny write lets a reader in", FileAccess::kRead, FileSharing::kDenyWrite, FileAccess::kRead,
       FileSharing::kDenyNone, true},
      {"deny read lets a writer in", FileAccess::kRead, FileSharing::kDenyRead, FileAccess::kWrite,
       FileSharing::kDenyNone, true},
      {"deny read keeps a reader out", FileAccess::kWrite, FileSharing::kDenyRead,
       FileAccess::kRead, FileSharing::kDenyNone, false},
      {"a second open that denies the first one's writing", FileAccess::kReadWrite,
       FileSharing::kDenyNone, FileAccess::kRead, FileSharing::kDenyWrite, false},
      {"compatibility mode shares reading and writing", FileAccess::kReadWrite,
       FileSharing::kCompatibility, FileAccess::kReadWrite, FileSharing::kCompatibility, true},
  };
  for (const Case& c : cases) {
    HostValue<FileHandle> first = host().open(path("MAKEWILD.DAT"), c.firstAccess, c.firstSharing);
    ASSERT_TRUE(first.ok()) << c.what;
    HostValue<FileHandle> second =
        host().open(path("MAKEWILD.DAT"), c.secondAccess, c.secondSharing);
    // For the deny-all row, a host with share modes gives false || false and must refuse, one
    // without gives false || true and must open.
    const bool opens = c.opensWithShareModes || !disk->honoursSharing();
    EXPECT_EQ(second.ok(), opens) << c.what;
    if (second.ok()) {
      host().close(second.value);
    } else {
      EXPECT_EQ(second.error, HostError::kBusy) << c.what;
      EXPECT_EQ(dosErrorCode(second.error), 32) << c.what;  // a sharing violation
    }
    // Both handles are closed in every round, since one left open could make the next row's opens
    // fail.
    host().close(first.value);
  }
}

TEST_P(FileSystemContract, AReplacementTakesItsTargetsPlaceOnlyWhenCommitted) {
  disk->addFile("CONFLIST.BBS", "yesterday");
  // Taken before the commit, after which the old file can no longer be looked up by this name.
  const FileIdentity old = host().lookUp(path("CONFLIST.BBS")).value.identity;
  HostValue<FileHandle> begun = host().beginReplacement(path("CONFLIST.BBS"));
  ASSERT_TRUE(begun.ok()) << begun.error;
  HostValue<std::size_t> written = host().write(begun.value, "today", 5);
  ASSERT_TRUE(written.ok()) << written.error;
  EXPECT_EQ(written.value, 5u);
  // Read from the disk itself: the bytes written so far must not show under the target's name.
  EXPECT_EQ(disk->contents("CONFLIST.BBS"), "yesterday");
  // The refusal must also leave the replacement usable, as the commit right after it has to
  // succeed.
  EXPECT_EQ(host().close(begun.value).error, HostError::kBadHandle) << "close ends no replacement";
  ASSERT_TRUE(host().commitReplacement(begun.value).ok());
  EXPECT_EQ(disk->contents("CONFLIST.BBS"), "today");
  // Whatever file held the new text before the commit must not remain beside the target.
  EXPECT_EQ(disk->namesIn(""), Names{"CONFLIST.BBS"});
  EXPECT_FALSE(sameFile(host().lookUp(path("CONFLIST.BBS")).value.identity, old))
      << "the replacement is a new file under the old one's name";
  EXPECT_EQ(host().commitReplacement(begun.value).error, HostError::kBadHandle)
      << "committed twice";

  // The second round replaces a name that does not exist yet and calls finishReplacement, which
  // the first left out; a commit has to work either way.
  HostValue<FileHandle> fresh = host().beginReplacement(path("ECHOLIST.BBS"));
  ASSERT_TRUE(fresh.ok()) << fresh.error;
  host().write(fresh.value, "new", 3);
  ASSERT_TRUE(host().finishReplacement(fresh.value).ok());
  EXPECT_EQ(disk->contents("ECHOLIST.BBS"), std::nullopt) << "finished, not in place";
  // A write after the finish is taken (no caller of the program's makes one).
  EXPECT_TRUE(host().write(fresh.value, "!", 1).ok());
  // The byte written after the finish must be part of what is committed, hence "new!" and not
  // "new".
  ASSERT_TRUE(host().commitReplacement(fresh.value).ok());
  EXPECT_EQ(disk->contents("ECHOLIST.BBS"), "new!");
  EXPECT_EQ(disk->namesIn(""), (Names{"CONFLIST.BBS", "ECHOLIST.BBS"}));
  EXPECT_TRUE(host().flushReplacedFolders().ok());
}

TEST_P(FileSystemContract, AnAbandonedReplacementLeavesTheOldFileAndNothingElse) {
  disk->addFile("CONFLIST.BBS", "yesterday");
  // Abandons once before and once after the finish; both must leave the same state, from which the
  // second round also starts.
  for (bool finished : {false, true}) {
    HostValue<FileHandle> begun = host().beginReplacement(path("CONFLIST.BBS"));
    ASSERT_TRUE(begun.ok()) << begun.error;
    host().write(begun.value, "half", 4);
    if (finished) {
      ASSERT_TRUE(host().finishReplacement(begun.value).ok());
    }
    host().abandonReplacement(begun.value);
    EXPECT_EQ(disk->contents("CONFLIST.BBS"), "yesterday") << finished;
    EXPECT_EQ(disk->namesIn(""), Names{"CONFLIST.BBS"}) << finished;
    // The abandon ended the handle, so it can no longer be committed.
    EXPECT_EQ(host().commitReplacement(begun.value).error, HostError::kBadHandle) << finished;
  }
}

// What cannot be replaced is refused before anything is made, and the check of a
// replacement answers as its beginning does, making nothing.
TEST_P(FileSystemContract, WhatCannotBeReplacedIsRefusedAndTheCheckAgrees) {
  disk->addFile("CONFLIST.BBS", "yesterday");
  disk->addFile("READONLY.BBS", "kept");
  disk->makeReadOnly("READONLY.BBS");
  disk->addDirectory("DISP");
  struct Case {
    const char* what;
    std::string name;
    HostError error;
  };
  // The error for a missing folder and for a read-only file is fixed here, though for look-ups and
  // opens `disk` decides: replacing must refuse both on every host.
  const Case cases[] = {
      {"a file", "CONFLIST.BBS", HostError::kNone},
      {"a new name", "ECHOLIST.BBS", HostError::kNone},
      {"a folder on the way that is not there", "NOWHERE/CONFLIST.BBS", HostError::kPathNotFound},
      {"a file on the way", "CONFLIST.BBS/X", HostError::kPathNotFound},
      {"a folder", "DISP", HostError::kIsADirectory},
      {"a read-only file", "READONLY.BBS", HostError::kAccessDenied},
  };
  // Each row is refused or abandoned, so the folder must show these same names after every step.
  const Names before = disk->namesIn("");
  for (const Case& c : cases) {
    // Checked before the beginning and compared with the names in between, so that anything the
    // check made would be seen as its own doing.
    EXPECT_EQ(host().checkReplacement(path(c.name)).error, c.error) << c.what;
    EXPECT_EQ(disk->namesIn(""), before) << c.what;
    HostValue<FileHandle> begun = host().beginReplacement(path(c.name));
    EXPECT_EQ(begun.error, c.error) << c.what;
    // Only a replacement that was begun has a handle to end; without the abandon, its unfinished
    // file could show up in the names compared next.
    if (begun.ok()) {
      host().abandonReplacement(begun.value);
    }
    EXPECT_EQ(disk->namesIn(""), before) << c.what;
  }
  EXPECT_EQ(disk->contents("READONLY.BBS"), "kept");
}

}  // namespace
}  // namespace testing
}  // namespace arealist
