// Paths past MAX_PATH as the Win32 file calls take them, and a board nested that deep.
#include "host/win32/long_paths_win32.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/win32/host_files_win32.h"
#include "testing/board_fixture.h"

namespace arealist {
namespace {

namespace fs = std::filesystem;

// A path of `length` characters below `top`, folder names of 40 characters.
std::wstring deepPath(const std::wstring& top, std::size_t length) {
  // Each round adds 40 characters, separator included, and whole folders only, so the result may
  // run up to 39 characters past `length`. A caller that needs an exact length cuts it.
  std::wstring path = top;
  while (path.size() < length) {
    path += L"\\folder-of-a-board-nested-deep-below-top";
  }
  return path;
}

TEST(SystemPath, IsThePathItselfWhileItIsShort) {
  // The name CON, the relative path and the one with '/' and ".." would all change if they were
  // made absolute; coming back unchanged shows that a short path is not touched.
  for (const wchar_t* path :
       {L"C:\\WC30\\DISP\\CONFLIST.BBS", L"C:\\WC30\\DISP\\CON", L"DISP\\CONFLIST.BBS",
        L"\\\\server\\share\\WC30\\MAKEWILD.DAT", L"C:/WC30/../WC30/CONFDESC.DAT"}) {
    EXPECT_EQ(systemPath(path), path);
  }
  // Cut to exactly 247, which is MAX_PATH less 12 less 1: the longest path that systemPath still
  // passes on without the prefix.
  const std::wstring limit = deepPath(L"C:", 247).substr(0, 247);
  EXPECT_EQ(systemPath(limit), limit) << "a folder of 247 characters still takes a file's name";
}

TEST(SystemPath, IsAbsoluteAndPrefixedPastTheLimit) {
  const std::wstring deep = deepPath(L"C:\\BBS", 300);
  EXPECT_EQ(systemPath(deep), L"\\\\?\\" + deep);
  EXPECT_EQ(systemPath(deep + L"\\x\\..\\./CONFLIST.BBS"), L"\\\\?\\" + deep + L"\\CONFLIST.BBS")
      << "cleaned as the system cleans a short path";
  const std::wstring share = deepPath(L"\\\\server\\share", 300);
  // 14 is the length of \\server\share, so what is appended is the part below the share.
  EXPECT_EQ(systemPath(share), L"\\\\?\\UNC\\server\\share" + share.substr(14));
  EXPECT_EQ(systemPath(L"\\\\?\\" + deep), L"\\\\?\\" + deep) << "prefixed already";

  wchar_t current[MAX_PATH] = {};
  ::GetCurrentDirectoryW(MAX_PATH, current);
  const std::wstring relative = deepPath(L"BOARD", 300);
  std::wstring expected = current;
  // The current folder ends in a backslash only when it is a drive's root; otherwise one is needed
  // before the relative path.
  if (expected.back() != L'\\') {
    expected += L'\\';
  }
  EXPECT_EQ(systemPath(relative), L"\\\\?\\" + expected + relative) << "below the working folder";
}

TEST(NativeName, IsTheObjectManagersNameOfTheAbsolutePath) {
  EXPECT_EQ(nativeName(L"C:\\WC30\\DISP\\CONFLIST.BBS"), L"\\??\\C:\\WC30\\DISP\\CONFLIST.BBS");
  EXPECT_EQ(nativeName(L"\\\\server\\share\\DISP\\CONFLIST.BBS"),
            L"\\??\\UNC\\server\\share\\DISP\\CONFLIST.BBS");
  EXPECT_EQ(nativeName(L"\\\\?\\C:\\WC30\\CONFLIST.BBS"), L"\\??\\C:\\WC30\\CONFLIST.BBS");
}

// u8string gives char8_t text, while the file system's methods take UTF-8 in a plain std::string,
// so the bytes are copied over one by one.
std::string utf8Of(const fs::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// A board whose folders lie more than 300 characters deep: listed, looked up, read,
// and its display file replaced, the leftover of a killed run swept beside it.
TEST(LongPaths, ABoardNestedPastMaxPathIsReadAndWritten) {
  testing::fixture::ScratchDirectory scratch("arealist-long");
  const std::wstring board = deepPath(scratch.path().wstring(), 300) + L"\\WC30";
  const std::wstring display = board + L"\\DISP";
  // CreateDirectoryW makes only the last folder of a path, so each level is made in turn, starting
  // just below the scratch folder. At the last level `find` gives npos, `substr` then yields the
  // whole of `display`, and the loop leaves only after making it.
  for (std::size_t end = display.find(L'\\', scratch.path().wstring().size() + 1);;
       end = display.find(L'\\', end + 1)) {
    ::CreateDirectoryW(systemPath(display.substr(0, end)).c_str(), nullptr);
    if (end == std::wstring::npos) {
      break;
    }
  }
  // Makes sure the path really is past the limit; otherwise the rest would pass without testing
  // long paths.
  ASSERT_GT(display.size(), 300u);
  Win32FileSystem files;
  const std::string boardPath = utf8Of(fs::path(board));
  const std::string displayPath = utf8Of(fs::path(display));
  // The third file carries the name of a killed run's leftover but is made and committed like the
  // others, so that it lies there for the second run to find.
  for (const char* name :
       {"\\MAKEWILD.DAT", "\\DISP\\CONFLIST.BBS", "\\DISP\\.arealist-leftover2345"}) {
    HostValue<FileHandle> made = files.beginReplacement(boardPath + name);
    ASSERT_TRUE(made.ok()) << name;
    files.write(made.value, "board", 5);
    ASSERT_TRUE(files.commitReplacement(made.value).ok()) << name;
  }

  HostValue<std::vector<std::string>> listed = files.listDirectory(boardPath);
  ASSERT_TRUE(listed.ok());
  EXPECT_EQ(listed.value.size(), 2u) << "MAKEWILD.DAT and DISP";
  HostValue<EntryInfo> found = files.lookUp(boardPath + "\\MAKEWILD.DAT");
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(found.value.size, 5);
  EXPECT_TRUE(found.value.identity.known());
  HostValue<FileHandle> opened =
      files.open(boardPath + "\\MAKEWILD.DAT", FileAccess::kRead, FileSharing::kDenyNone);
  ASSERT_TRUE(opened.ok());
  files.close(opened.value);
  EXPECT_TRUE(files.checkReplacement(displayPath + "\\CONFLIST.BBS").ok());

  // A second run: its first replacement in the folder sweeps the leftover.
  Win32FileSystem secondRun;
  HostValue<FileHandle> begun = secondRun.beginReplacement(displayPath + "\\CONFLIST.BBS");
  ASSERT_TRUE(begun.ok());
  secondRun.write(begun.value, "today", 5);
  ASSERT_TRUE(secondRun.commitReplacement(begun.value).ok());
  HostValue<std::vector<std::string>> left = files.listDirectory(displayPath);
  ASSERT_TRUE(left.ok());
  // Comparing the whole listing shows both that the leftover is gone and that no temporary file of
  // the new replacement stayed behind.
  EXPECT_EQ(left.value, std::vector<std::string>{"CONFLIST.BBS"});

  // Removed as deep as it was made, for the scratch folder's own removal.
  ::DeleteFileW(systemPath(board + L"\\MAKEWILD.DAT").c_str());
  ::DeleteFileW(systemPath(display + L"\\CONFLIST.BBS").c_str());
  // RemoveDirectoryW takes only an empty folder, so this goes from the deepest one upwards,
  // cutting off the last part each time, and stops at the scratch folder itself.
  for (std::wstring folder = display; folder.size() > scratch.path().wstring().size();
       folder = folder.substr(0, folder.rfind(L'\\'))) {
    ::RemoveDirectoryW(systemPath(folder).c_str());
  }
}

}  // namespace
}  // namespace arealist
