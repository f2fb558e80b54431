// The Windows file system on the real disk: share modes, the replacement over a file
// that another program holds open, names in any case, and the DOS names of the file
// layer on a host whose drive letters are real.
#include "host/win32/host_files_win32.h"

#include <windows.h>
// After windows.h:
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fileio/dos_names.h"
#include "fileio/file_services.h"
#include "host/forwarding_file_system.h"
#include "host/host_errors.h"
#include "host/new_file_names.h"
#include "host/win32/console_control_win32.h"
#include "testing/board_fixture.h"
#include "testing/file_system_contract.h"

namespace arealist {
namespace {

namespace fs = std::filesystem;
using testing::FileSystemContract;
using testing::fixture::readFixtureFile;
using testing::fixture::ScratchDirectory;
using testing::fixture::writeFixtureFile;

std::string utf8Of(const fs::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// A file held open by another program, through the system's own call.
class Holder {
 public:
  Holder(const fs::path& path, DWORD access, DWORD sharing)
      : handle_(::CreateFileW(path.c_str(), access, sharing, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~Holder() { release(); }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }
  void release() {
    if (held()) {
      ::CloseHandle(handle_);
      handle_ = INVALID_HANDLE_VALUE;
    }
  }

 private:
  HANDLE handle_;
};

// The Windows disk for the cases every file system answers alike: a scratch folder.
class Win32Disk : public testing::ContractDisk {
 public:
  ~Win32Disk() override {
    // A read-only file would stay behind the scratch folder's removal.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder_.path())) {
      ::SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
  }
  HostFileSystem& host() override { return files_; }
  std::string path(const std::string& name) const override {
    return utf8Of(name.empty() ? folder_.path() : folder_.path() / windowsName(name));
  }
  void addFile(const std::string& name, const std::string& contents) override {
    writeFixtureFile(folder_.path(), windowsName(name), contents);
  }
  void addDirectory(const std::string& name) override {
    fs::create_directory(folder_.path() / windowsName(name));
  }
  void makeReadOnly(const std::string& name) override {
    ::SetFileAttributesW((folder_.path() / windowsName(name)).c_str(), FILE_ATTRIBUTE_READONLY);
  }
  std::optional<std::string> contents(const std::string& name) const override {
    return readFixtureFile(folder_.path() / windowsName(name));
  }
  std::vector<std::string> namesIn(const std::string& name) const override {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(
             name.empty() ? folder_.path() : folder_.path() / windowsName(name))) {
      names.push_back(utf8Of(entry.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  bool honoursSharing() const override { return true; }
  // Windows refuses it; wine lets a user whom the system lets write every file (root)
  // write a read-only file, as POSIX does.
  bool refusesWritingReadOnlyFiles() const override {
    const fs::path probe = folder_.path() / "READONLY.PROBE";
    writeFixtureFile(folder_.path(), "READONLY.PROBE", "");
    ::SetFileAttributesW(probe.c_str(), FILE_ATTRIBUTE_READONLY);
    HANDLE handle =
        ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    const bool refused = handle == INVALID_HANDLE_VALUE;
    if (!refused) {
      ::CloseHandle(handle);
    }
    ::SetFileAttributesW(probe.c_str(), FILE_ATTRIBUTE_NORMAL);
    fs::remove(probe);
    return refused;
  }
  HostError missingFolderOnTheWay() const override { return HostError::kPathNotFound; }

 private:
  static std::string windowsName(std::string name) {
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
  }

  ScratchDirectory folder_{"arealist-contract"};
  Win32FileSystem files_;
};

INSTANTIATE_TEST_SUITE_P(Windows, FileSystemContract,
                         ::testing::Values(testing::ContractDiskMaker{
                             "Windows", [] { return std::make_unique<Win32Disk>(); }}),
                         testing::contractDiskName);

class Win32FileSystemTest : public ::testing::Test {
 protected:
  // A commit tries three times; the waits between tries are counted, not slept.
  Win32FileSystemTest() : files(ReplaceRetry{3, [this](int) { ++waits; }}) {}

  std::string path(const char* name) const { return utf8Of(folder.path() / name); }
  std::string contents(const char* name) const {
    return readFixtureFile(folder.path() / name).value_or("(missing)");
  }
  // The folder's names as the disk has them, sorted.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.path())) {
      names.push_back(utf8Of(entry.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  void replace(const char* name, const std::string& bytes, HostError expected) {
    HostValue<FileHandle> begun = files.beginReplacement(path(name));
    ASSERT_TRUE(begun.ok());
    HostValue<std::size_t> put = files.write(begun.value, bytes.data(), bytes.size());
    ASSERT_TRUE(put.ok());
    ASSERT_EQ(put.value, bytes.size());
    EXPECT_EQ(files.commitReplacement(begun.value).error, expected);
  }

  ScratchDirectory folder{"arealist-win32"};
  int waits = 0;
  Win32FileSystem files;
};

TEST_F(Win32FileSystemTest, ListsLooksUpReadsAndSeeksRealFiles) {
  writeFixtureFile(folder.path(), "CONFDESC.DAT", "0123456789");
  fs::create_directory(folder.path() / "DISP");

  HostValue<std::vector<std::string>> listed = files.listDirectory(utf8Of(folder.path()));
  ASSERT_TRUE(listed.ok());
  std::sort(listed.value.begin(), listed.value.end());
  EXPECT_EQ(listed.value, (std::vector<std::string>{"CONFDESC.DAT", "DISP"}));
  EXPECT_EQ(files.lookUp(path("CONFDESC.DAT")).value.size, 10);
  EXPECT_EQ(files.lookUp(path("DISP")).value.kind, EntryKind::kDirectory);

  HostValue<FileHandle> opened =
      files.open(path("CONFDESC.DAT"), FileAccess::kRead, FileSharing::kDenyNone);
  ASSERT_TRUE(opened.ok());
  char buffer[4] = {};
  ASSERT_TRUE(files.seek(opened.value, 6).ok());
  HostValue<std::size_t> got = files.read(opened.value, buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, got.value), "6789");
  EXPECT_EQ(files.read(opened.value, buffer, sizeof buffer).value, 0u) << "the end of the file";
  EXPECT_EQ(files.size(opened.value).value, 10);
  EXPECT_TRUE(files.close(opened.value).ok());
  EXPECT_EQ(files.read(opened.value, buffer, 1).error, HostError::kBadHandle);
}

TEST_F(Win32FileSystemTest, EachFailureIsTheHostErrorOfItsKind) {
  writeFixtureFile(folder.path(), "AREALIST.CFG", "x");
  fs::create_directory(folder.path() / "DISP");
  struct Case {
    const char* what;
    std::string path;
    HostError error;
  };
  const Case cases[] = {
      {"a missing file", path("MISSING.DAT"), HostError::kNotFound},
      {"a missing folder on the way", path("NOWHERE\\MISSING.DAT"), HostError::kPathNotFound},
      {"a directory", path("DISP"), HostError::kIsADirectory},
      {"a name that is not UTF-8", path("BAD") + "\xFF.DAT", HostError::kInvalidArgument},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(files.open(c.path, FileAccess::kRead, FileSharing::kDenyNone).error, c.error)
        << c.what;
  }
  EXPECT_EQ(files.listDirectory(path("NOWHERE")).error, HostError::kPathNotFound);
  EXPECT_EQ(files.listDirectory(path("AREALIST.CFG")).error, HostError::kPathNotFound)
      << "a file listed as a folder";
  EXPECT_EQ(files.lookUp(path("MISSING.DAT")).error, HostError::kNotFound);
}

TEST_F(Win32FileSystemTest, AReplacementTakesTheOldFilesPlaceOnlyWhenCommitted) {
  writeFixtureFile(folder.path(), "CONFLIST.BBS", "yesterday");
  HostValue<FileHandle> begun = files.beginReplacement(path("CONFLIST.BBS"));
  ASSERT_TRUE(begun.ok());
  files.write(begun.value, "today", 5);
  std::vector<std::string> during = entries();
  ASSERT_EQ(during.size(), 2u);
  EXPECT_TRUE(isNewFileName(during[0])) << during[0];
  EXPECT_EQ(during[1], "CONFLIST.BBS");
  EXPECT_EQ(contents("CONFLIST.BBS"), "yesterday");
  EXPECT_EQ(files.close(begun.value).error, HostError::kBadHandle) << "close ends no replacement";
  ASSERT_TRUE(files.commitReplacement(begun.value).ok());
  EXPECT_EQ(contents("CONFLIST.BBS"), "today");
  EXPECT_EQ(entries(), std::vector<std::string>{"CONFLIST.BBS"});
  EXPECT_EQ(waits, 0);

  replace("NEW.TXT", "a new file", HostError::kNone);
  EXPECT_EQ(contents("NEW.TXT"), "a new file");
}

TEST_F(Win32FileSystemTest, AnAbandonedReplacementLeavesTheOldFileAndNothingElse) {
  writeFixtureFile(folder.path(), "CONFLIST.BBS", "yesterday");
  HostValue<FileHandle> begun = files.beginReplacement(path("CONFLIST.BBS"));
  ASSERT_TRUE(begun.ok());
  files.write(begun.value, "half", 4);
  files.abandonReplacement(begun.value);
  EXPECT_EQ(contents("CONFLIST.BBS"), "yesterday");
  EXPECT_EQ(entries(), std::vector<std::string>{"CONFLIST.BBS"});
  EXPECT_EQ(files.beginReplacement(path("NOWHERE\\CONFLIST.BBS")).error, HostError::kPathNotFound);
  EXPECT_EQ(files.beginReplacement(utf8Of(folder.path())).error, HostError::kIsADirectory);
}

// The new file of a run is its own while it is written: nobody opens, removes or
// renames it, and a second run sweeping the folder keeps it.
TEST_F(Win32FileSystemTest, ANewFileIsHeldSoThatNoOtherRunOrProgramTakesIt) {
  writeFixtureFile(folder.path(), "CONFLIST.BBS", "yesterday");
  HostValue<FileHandle> begun = files.beginReplacement(path("CONFLIST.BBS"));
  ASSERT_TRUE(begun.ok());
  const fs::path temp = folder.path() / entries()[0];
  Holder deleter(temp, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  EXPECT_FALSE(deleter.held()) << "opened for deletion";
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  Holder reader(temp, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  EXPECT_FALSE(reader.held()) << "opened for reading";
  EXPECT_EQ(::DeleteFileW(temp.c_str()), FALSE);
  EXPECT_EQ(::MoveFileW(temp.c_str(), (folder.path() / "ELSEWHERE").c_str()), FALSE);

  Win32FileSystem secondRun;
  replace("ECHOLIST.BBS", "", HostError::kNone);
  HostValue<FileHandle> second = secondRun.beginReplacement(path("CONFLIST.RIP"));
  ASSERT_TRUE(second.ok());
  EXPECT_TRUE(fs::exists(temp)) << "the second run's sweep removed the first run's new file";
  secondRun.abandonReplacement(second.value);

  files.write(begun.value, "today", 5);
  ASSERT_TRUE(files.commitReplacement(begun.value).ok());
  EXPECT_EQ(contents("CONFLIST.BBS"), "today");
  EXPECT_EQ(entries(), (std::vector<std::string>{"CONFLIST.BBS", "ECHOLIST.BBS"}));
}

// A folder of what killed runs left: every file of a new file's name that nobody holds
// goes before the first new file is made there, and nothing else does.
TEST_F(Win32FileSystemTest, TheFirstReplacementInAFolderSweepsTheNewFilesOfKilledRuns) {
  const char* const kept[] = {
      "CONFLIST.BBS.arealist-1",  // another name
      ".arealist-heldbyarun23",   // a live run's, held below
      ".arealist-readonly2345",   // read-only: not a new file of a run
  };
  for (const char* name : kept) {
    writeFixtureFile(folder.path(), name, "kept");
  }
  fs::create_directory(folder.path() / ".arealist-afolder23456");
  ::SetFileAttributesW((folder.path() / ".arealist-readonly2345").c_str(), FILE_ATTRIBUTE_READONLY);
  Holder live(folder.path() / ".arealist-heldbyarun23", GENERIC_WRITE | DELETE, 0);
  ASSERT_TRUE(live.held());
  // More leftovers than any count of tries: a folder full of them never stops a run.
  for (int i = 0; i < 150; ++i) {
    NewFileRandom random{};
    random.fill(static_cast<unsigned char>(i));
    random[0] = static_cast<unsigned char>(i / 32);
    writeFixtureFile(folder.path(), newFileName(random).c_str(), "left by a killed run");
  }
  fs::create_directory(folder.path() / "OTHER");
  writeFixtureFile(folder.path() / "OTHER", ".arealist-elsewhere234", "another folder's");

  replace("CONFLIST.BBS", "today", HostError::kNone);
  EXPECT_EQ(entries(), (std::vector<std::string>{".arealist-afolder23456", ".arealist-heldbyarun23",
                                                 ".arealist-readonly2345", "CONFLIST.BBS",
                                                 "CONFLIST.BBS.arealist-1", "OTHER"}));
  EXPECT_TRUE(fs::exists(folder.path() / "OTHER" / ".arealist-elsewhere234"));
  ::SetFileAttributesW((folder.path() / ".arealist-readonly2345").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The access rules of `path` as the system shows them (its DACL in SDDL); empty when
// it shows none.
std::wstring accessRulesOf(const fs::path& path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return {};
  }
  wchar_t* text = nullptr;
  std::wstring rules;
  if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(
          descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr) != 0) {
    rules = text;
    ::LocalFree(text);
  }
  ::LocalFree(descriptor);
  return rules;
}

// The display file keeps what the operator gave it: hidden stays hidden.
TEST_F(Win32FileSystemTest, AReplacedFileKeepsItsAttributes) {
  writeFixtureFile(folder.path(), "CONFLIST.BBS", "yesterday");
  const fs::path old = folder.path() / "CONFLIST.BBS";
  ASSERT_NE(::SetFileAttributesW(old.c_str(), FILE_ATTRIBUTE_HIDDEN), 0);
  replace("CONFLIST.BBS", "today", HostError::kNone);
  EXPECT_EQ(contents("CONFLIST.BBS"), "today");
  const DWORD attributes = ::GetFileAttributesW(old.c_str());
  EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_NE(attributes & FILE_ATTRIBUTE_ARCHIVE, 0u) << "changed, so to be archived";
}

// Access rules the operator gave the display file itself (everyone may read it, its
// owner do all, nothing comes from the folder) stay with it.
TEST_F(Win32FileSystemTest, AReplacedFileKeepsItsOwnAccessRules) {
  writeFixtureFile(folder.path(), "CONFLIST.BBS", "yesterday");
  const fs::path old = folder.path() / "CONFLIST.BBS";
  PSECURITY_DESCRIPTOR wanted = nullptr;
  ASSERT_NE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(
                L"D:P(A;;FR;;;WD)(A;;FA;;;OW)", SDDL_REVISION_1, &wanted, nullptr),
            0);
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  ::GetSecurityDescriptorDacl(wanted, &present, &dacl, &defaulted);
  ASSERT_EQ(::SetNamedSecurityInfoW(const_cast<wchar_t*>(old.c_str()), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, dacl, nullptr),
            static_cast<DWORD>(ERROR_SUCCESS));
  ::LocalFree(wanted);
  const std::wstring before = accessRulesOf(old);
  writeFixtureFile(folder.path(), "NEW.TXT", "");
  if (before == accessRulesOf(folder.path() / "NEW.TXT")) {
    GTEST_SKIP() << "this system shows no access rules of a file's own (wine shows every file "
                    "those of its permission bits)";
  }
  replace("CONFLIST.BBS", "today", HostError::kNone);
  EXPECT_EQ(accessRulesOf(old), before);
}

// A display file in a drive's root, whose folder's name ends in its separator.
TEST_F(Win32FileSystemTest, AFileInADrivesRootIsReplacedBesideItself) {
  const std::string name = "AREALIST-ROOT-" + std::to_string(::GetCurrentProcessId()) + ".TXT";
  const std::string root = utf8Of(folder.path().root_name()) + "\\";
  HostValue<FileHandle> begun = files.beginReplacement(root + name);
  ASSERT_TRUE(begun.ok());
  files.write(begun.value, "today", 5);
  ASSERT_TRUE(files.commitReplacement(begun.value).ok());
  EXPECT_EQ(readFixtureFile(fs::path(root + name)), "today");
  fs::remove(fs::path(root + name));
}

// The DOS read-only attribute keeps a file from every change, its replacement too:
// refused before anything is written, as its check refuses it, and at the commit when
// the file became read-only while its replacement was written.
TEST_F(Win32FileSystemTest, AReadOnlyFileIsNeverReplaced) {
  writeFixtureFile(folder.path(), "CONFLIST.BBS", "yesterday");
  const fs::path old = folder.path() / "CONFLIST.BBS";
  ASSERT_NE(::SetFileAttributesW(old.c_str(), FILE_ATTRIBUTE_READONLY), 0);
  EXPECT_EQ(files.beginReplacement(path("CONFLIST.BBS")).error, HostError::kAccessDenied);
  EXPECT_EQ(files.checkReplacement(path("CONFLIST.BBS")).error, HostError::kAccessDenied);
  EXPECT_EQ(entries(), std::vector<std::string>{"CONFLIST.BBS"});
  ::SetFileAttributesW(old.c_str(), FILE_ATTRIBUTE_NORMAL);

  HostValue<FileHandle> begun = files.beginReplacement(path("CONFLIST.BBS"));
  ASSERT_TRUE(begun.ok());
  files.write(begun.value, "today", 5);
  ASSERT_NE(::SetFileAttributesW(old.c_str(), FILE_ATTRIBUTE_READONLY), 0);
  EXPECT_EQ(files.commitReplacement(begun.value).error, HostError::kAccessDenied);
  EXPECT_EQ(contents("CONFLIST.BBS"), "yesterday");
  EXPECT_EQ(entries(), std::vector<std::string>{"CONFLIST.BBS"});
  ::SetFileAttributesW(old.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A caller on the board reads the display file, which the board opened without delete
// sharing: the commit tries again, and then fails as busy with the old file whole.
TEST_F(Win32FileSystemTest, AnOldFileHeldOpenWithoutDeleteSharingIsTriedAgainThenKept) {
  writeFixtureFile(folder.path(), "CONFLIST.BBS", "yesterday");
  Holder board(folder.path() / "CONFLIST.BBS", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_TRUE(board.held());
  replace("CONFLIST.BBS", "today", HostError::kBusy);
  EXPECT_EQ(waits, 2) << "three tries, two waits between them";
  board.release();
  EXPECT_EQ(contents("CONFLIST.BBS"), "yesterday");
  EXPECT_EQ(entries(), std::vector<std::string>{"CONFLIST.BBS"});
  EXPECT_EQ(errorNumberOf(HostError::kBusy), 75) << "reported as a path or file access error";
}

TEST_F(Win32FileSystemTest, AnOldFileLetGoWhileTheCommitWaitsIsReplaced) {
  writeFixtureFile(folder.path(), "CONFLIST.BBS", "yesterday");
  auto board =
      std::make_unique<Holder>(folder.path() / "CONFLIST.BBS", GENERIC_READ, FILE_SHARE_READ);
  ASSERT_TRUE(board->held());
  Win32FileSystem patient(ReplaceRetry{3, [&](int) {
                                         ++waits;
                                         board->release();
                                       }});
  HostValue<FileHandle> begun = patient.beginReplacement(path("CONFLIST.BBS"));
  ASSERT_TRUE(begun.ok());
  patient.write(begun.value, "today", 5);
  EXPECT_TRUE(patient.commitReplacement(begun.value).ok());
  EXPECT_EQ(waits, 1);
  EXPECT_EQ(contents("CONFLIST.BBS"), "today");
  EXPECT_EQ(entries(), std::vector<std::string>{"CONFLIST.BBS"});
}

TEST_F(Win32FileSystemTest, AnOldFileHeldOpenWithDeleteSharingIsReplacedAtOnce) {
  writeFixtureFile(folder.path(), "CONFLIST.BBS", "yesterday");
  Holder reader(folder.path() / "CONFLIST.BBS", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE);
  ASSERT_TRUE(reader.held());
  replace("CONFLIST.BBS", "today", HostError::kNone);
  EXPECT_EQ(waits, 0);
  reader.release();
  EXPECT_EQ(contents("CONFLIST.BBS"), "today");
}

// The board's files in lower case: the system finds them under the upper-case names of
// the configuration, and a display file replaced keeps its name as the disk has it.
TEST_F(Win32FileSystemTest, NamesOnTheDiskInLowerCaseAreFoundAndKeepTheirCase) {
  fs::create_directories(folder.path() / "wc30" / "disp");
  writeFixtureFile(folder.path() / "wc30", "makewild.dat", "board");
  writeFixtureFile(folder.path() / "wc30" / "disp", "conflist.bbs", "yesterday");
  DosNames names(files);
  const std::string top = utf8Of(folder.path());

  ResolvedName board = names.resolve(top + "\\WC30\\MAKEWILD.DAT");
  ASSERT_EQ(board.error, HostError::kNone);
  HostValue<FileHandle> opened = files.open(board.path, FileAccess::kRead, FileSharing::kDenyNone);
  ASSERT_TRUE(opened.ok());
  files.close(opened.value);

  ResolvedName display = names.resolve(top + "\\WC30\\DISP\\CONFLIST.BBS");
  ASSERT_EQ(display.error, HostError::kNone);
  HostValue<FileHandle> begun = files.beginReplacement(display.path);
  ASSERT_TRUE(begun.ok());
  files.write(begun.value, "today", 5);
  ASSERT_TRUE(files.commitReplacement(begun.value).ok());
  std::vector<std::string> left;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder.path() / "wc30" / "disp")) {
    left.push_back(utf8Of(entry.path().filename()));
  }
  EXPECT_EQ(left, std::vector<std::string>{"conflist.bbs"});
  EXPECT_EQ(readFixtureFile(folder.path() / "wc30" / "disp" / "conflist.bbs"), "today");
  EXPECT_EQ(names.resolve(top + "\\WC30\\NOWHERE\\CONFLIST.BBS").error, HostError::kPathNotFound);
}

// The system's answers, but for one folder, which the test says is a link of an
// owner it chooses, leading to another folder (wine can neither make a junction nor
// show another owner).
class OneLinkAnswers : public PathAnswers {
 public:
  OneLinkAnswers(fs::path link, fs::path target)
      : link_(std::move(link)), target_(std::move(target)) {}
  LinkOwner owner = LinkOwner::kOther;
  EntryAnswer entryAt(const std::wstring& path) override {
    if (::CompareStringOrdinal(path.c_str(), -1, link_.c_str(), -1, TRUE) == CSTR_EQUAL) {
      return EntryAnswer{true, owner, L"\\??\\" + target_.wstring()};
    }
    return system_.entryAt(path);
  }

 private:
  fs::path link_;
  fs::path target_;
  SystemPathAnswers system_;
};

// A link on any part of a path is judged alike by every call, on the reading side
// and on the writing side: one that may have been planted (another account's) is
// never followed, and nothing is listed, looked at, read or written through it; the
// running account's and an administrator's are followed, a replacement going to the
// file the link leads to.
TEST(LinkRuleOfTheHost, ALinkOnAnyPartOfAPathIsJudged) {
  ScratchDirectory scratch("arealist-links");
  const fs::path top = scratch.path();
  fs::create_directories(top / "BBS" / "DISP");
  fs::create_directories(top / "PRIVATE");
  writeFixtureFile(top / "PRIVATE", "secret", "the account's own");
  writeFixtureFile(top / "PRIVATE", "LIST", "old");
  OneLinkAnswers answers(top / "BBS" / "DISP", top / "PRIVATE");
  Win32FileSystem files(ReplaceRetry{}, &answers);
  const std::string disp = utf8Of(top / "BBS" / "DISP");

  answers.owner = LinkOwner::kOther;
  EXPECT_EQ(files.listDirectory(disp).error, HostError::kAccessDenied);
  EXPECT_EQ(files.lookUp(disp + "\\secret").error, HostError::kAccessDenied);
  EXPECT_EQ(files.open(disp + "\\secret", FileAccess::kRead, FileSharing::kDenyNone).error,
            HostError::kAccessDenied);
  EXPECT_EQ(files.beginReplacement(disp + "\\LIST").error, HostError::kAccessDenied);
  EXPECT_EQ(files.beginReplacement(disp + "\\NEW").error, HostError::kAccessDenied);
  EXPECT_EQ(files.checkReplacement(disp + "\\LIST").error, HostError::kAccessDenied);
  EXPECT_EQ(errorNumberOf(HostError::kAccessDenied), 70) << "DOS REFUSES ACCESS TO TARGET FILE";
  // As the last part: something, but no file, and nothing to open.
  HostValue<EntryInfo> planted = files.lookUp(disp);
  ASSERT_TRUE(planted.ok());
  EXPECT_EQ(planted.value.kind, EntryKind::kOther);
  EXPECT_EQ(planted.value.size, 0);
  EXPECT_EQ(files.open(disp, FileAccess::kRead, FileSharing::kDenyNone).error,
            HostError::kAccessDenied);
  EXPECT_EQ(readFixtureFile(top / "PRIVATE" / "LIST"), "old");
  EXPECT_TRUE(fs::is_empty(top / "BBS" / "DISP"));

  for (LinkOwner trusted : {LinkOwner::kRunningAccount, LinkOwner::kAdministrator}) {
    answers.owner = trusted;
    HostValue<std::vector<std::string>> listed = files.listDirectory(disp);
    ASSERT_TRUE(listed.ok());
    std::sort(listed.value.begin(), listed.value.end());
    EXPECT_EQ(listed.value, (std::vector<std::string>{"LIST", "secret"}));
    EXPECT_EQ(files.lookUp(disp + "\\secret").value.size, 17);
    HostValue<FileHandle> opened =
        files.open(disp + "\\secret", FileAccess::kRead, FileSharing::kDenyNone);
    ASSERT_TRUE(opened.ok());
    files.close(opened.value);
    EXPECT_TRUE(files.checkReplacement(disp + "\\LIST").ok());
    HostValue<FileHandle> begun = files.beginReplacement(disp + "\\LIST");
    ASSERT_TRUE(begun.ok());
    files.write(begun.value, "new", 3);
    ASSERT_TRUE(files.commitReplacement(begun.value).ok());
    EXPECT_EQ(readFixtureFile(top / "PRIVATE" / "LIST"), "new");
    EXPECT_TRUE(fs::is_empty(top / "BBS" / "DISP")) << "the link's own folder is left alone";
    writeFixtureFile(top / "PRIVATE", "LIST", "old");
  }
}

// What the system shows of a link as it stands: wine shows a POSIX symbolic link (as
// Z:\bin is on many systems) as a reparse point, and every file as the running
// account's.
TEST(LinkRuleOfTheHost, TheSystemShowsAPosixLinkAsALink) {
  const std::wstring link = L"Z:\\bin";
  const DWORD attributes = ::GetFileAttributesW(link.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    GTEST_SKIP() << "no link at Z:\\bin on this system";
  }
  SystemPathAnswers answers;
  EntryAnswer answer = answers.entryAt(link);
  EXPECT_TRUE(answer.link);
  EXPECT_EQ(answer.owner, LinkOwner::kRunningAccount);
  EXPECT_FALSE(answers.entryAt(L"C:\\windows").link) << "a folder";
}

// Binds AREALIST_DRIVE_<letter> to a folder of the test's own.
class DriveBinding : public ForwardingFileSystem {
 public:
  DriveBinding(HostFileSystem& target, char letter, std::string folder)
      : ForwardingFileSystem(target),
        variable_(std::string("AREALIST_DRIVE_") + letter),
        folder_(std::move(folder)) {}
  std::optional<std::string> environment(const std::string& name) override {
    if (name == variable_) {
      return folder_;
    }
    return ForwardingFileSystem::environment(name);
  }

 private:
  std::string variable_;
  std::string folder_;
};

// C:\WC30\DISP\CONFLIST.BBS is a real path on Windows: an unbound letter is that drive.
TEST_F(Win32FileSystemTest, AnUnboundDriveLetterIsThatDriveAndABoundOneItsFolder) {
  DosNames names(files);
  EXPECT_EQ(names.driveDirectory('q'), "Q:\\");
  const std::string drive = utf8Of(folder.path().root_name());
  writeFixtureFile(folder.path(), "AREALIST.CFG", "x");
  const std::string belowRoot = utf8Of(folder.path().relative_path());
  ResolvedName unbound = names.resolve(drive + "\\" + belowRoot + "\\AREALIST.CFG");
  ASSERT_EQ(unbound.error, HostError::kNone);
  EXPECT_TRUE(files.lookUp(unbound.path).ok()) << unbound.path;

  DriveBinding bound(files, 'X', utf8Of(folder.path()));
  DosNames boundNames(bound);
  ResolvedName onX = boundNames.resolve("X:\\AREALIST.CFG");
  ASSERT_EQ(onX.error, HostError::kNone);
  EXPECT_EQ(onX.path, utf8Of(folder.path() / "AREALIST.CFG"));
}

// The current drive and directory are the process's own.
TEST_F(Win32FileSystemTest, TheCurrentDriveAndDirectoryAreTheProcesss) {
  fs::create_directories(folder.path() / "WC30");
  writeFixtureFile(folder.path() / "WC30", "AREALIST.CFG", "x");
  const fs::path before = fs::current_path();
  fs::current_path(folder.path() / "WC30");
  FileServices services(files);
  std::int16_t drive = 0;
  std::string directory(128, ' ');
  std::int16_t eCode = -1;
  services.directoryService(1, drive, directory, eCode);
  fs::current_path(before);
  ASSERT_EQ(eCode, 0);
  const std::string letter = utf8Of(folder.path().root_name()).substr(0, 1);
  EXPECT_EQ(drive, letter[0] - 'A' + 1) << "the drive of the working directory";
  EXPECT_EQ(directory.substr(0, directory.find('\0')),
            utf8Of(folder.path().relative_path() / "WC30"))
      << "its current directory, below the drive's root";
}

// The folder of a test that runs again in a child process of its own (a death test):
// the child finds its parent's folder in the environment.
class InheritedFolder {
 public:
  InheritedFolder() {
    wchar_t inherited[MAX_PATH] = {};
    if (::GetEnvironmentVariableW(kVariable, inherited, MAX_PATH) != 0) {
      path_ = inherited;
      return;
    }
    own_.emplace("arealist-ending");
    path_ = own_->path();
    ::SetEnvironmentVariableW(kVariable, path_.c_str());
  }
  ~InheritedFolder() {
    if (own_.has_value()) {
      ::SetEnvironmentVariableW(kVariable, nullptr);
    }
  }
  const fs::path& path() const { return path_; }

 private:
  static constexpr const wchar_t* kVariable = L"AREALIST_TEST_INHERITED_FOLDER";
  std::optional<ScratchDirectory> own_;
  fs::path path_;
};

// A Ctrl-C, a Ctrl-Break or a closed window ends the run: the control handler removes
// the new file, even while it is open, and no replacement is begun after that. The
// process then ends without closing its files, as the system ends it.
TEST(PendingTempFiles, AreRemovedWhenTheProcessIsEnding) {
  InheritedFolder folder;
  EXPECT_EXIT(
      {
        Win32FileSystem files;
        HostValue<FileHandle> begun =
            files.beginReplacement(utf8Of(folder.path() / "CONFLIST.BBS"));
        files.write(begun.value, "half", 4);
        removePendingTempFiles();
        HostError later = files.beginReplacement(utf8Of(folder.path() / "ECHOLIST.BBS")).error;
        ::ExitProcess(begun.ok() && later == HostError::kIoError ? 3 : 4);
      },
      ::testing::ExitedWithCode(3), "");
  EXPECT_TRUE(fs::is_empty(folder.path()));
}

// Each control event as the system delivers it (a thread of the process started at
// kernelbase's CtrlRoutine with the event) while a display file is being written: the
// console handed back, the new file removed, the process ended with
// STATUS_CONTROL_C_EXIT.
class ControlEventWhileWriting : public ::testing::TestWithParam<DWORD> {};

TEST_P(ControlEventWhileWriting, RemovesTheNewFileAndEndsTheProcess) {
  InheritedFolder folder;
  const DWORD event = GetParam();
  EXPECT_EXIT(
      {
        Win32FileSystem files;
        ConsoleControl control;
        control.setCleanup(removePendingTempFiles);
        const fs::path handedBack = folder.path() / "HANDED-BACK";
        control.holdConsole(
            [&handedBack] { writeFixtureFile(handedBack.parent_path(), "HANDED-BACK", ""); });
        HostValue<FileHandle> begun =
            files.beginReplacement(utf8Of(folder.path() / "CONFLIST.BBS"));
        files.write(begun.value, "half", 4);
        // Through void*: the system's routine is taken for what it is.
        auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(
            ::GetProcAddress(::GetModuleHandleW(L"kernelbase.dll"), "CtrlRoutine")));
        if (!begun.ok() || routine == nullptr) {
          ::ExitProcess(4);
        }
        HANDLE thread =
            ::CreateThread(nullptr, 0, routine,
                           reinterpret_cast<void*>(static_cast<std::uintptr_t>(event)), 0, nullptr);
        ::WaitForSingleObject(thread, INFINITE);
        ::ExitProcess(5);
      },
      ::testing::ExitedWithCode(static_cast<int>(STATUS_CONTROL_C_EXIT)), "");
  std::vector<std::string> left;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder.path())) {
    left.push_back(utf8Of(entry.path().filename()));
  }
  EXPECT_EQ(left, std::vector<std::string>{"HANDED-BACK"});
  fs::remove(folder.path() / "HANDED-BACK");
}

INSTANTIATE_TEST_SUITE_P(PendingTempFiles, ControlEventWhileWriting,
                         ::testing::Values(CTRL_C_EVENT, CTRL_BREAK_EVENT, CTRL_CLOSE_EVENT),
                         [](const ::testing::TestParamInfo<DWORD>& info) {
                           return std::string(info.param == CTRL_C_EVENT       ? "CtrlC"
                                              : info.param == CTRL_BREAK_EVENT ? "CtrlBreak"
                                                                               : "Close");
                         });

}  // namespace
}  // namespace arealist
