/*
 * Checks DrivePaths through plain strings, without touching a file system: drive roots, joined
 * names, the names below a root and the current drive. The last two run over tables of cases, and
 * the working directory comes from a lambda, so the results do not depend on where the tests run.
 */
#include "host/drive_paths.h"

#include <gtest/gtest.h>

namespace arealist {
namespace {

TEST(DrivePaths, AnUnboundDriveIsThatDriveAndABoundOneItsDirectory) {
  DrivePaths paths;
  EXPECT_EQ(paths.driveRoot('C', std::nullopt), "C:\\");
  EXPECT_EQ(paths.driveRoot('q', ""), "Q:\\");
  EXPECT_EQ(paths.driveRoot('C', "D:\\BBS\\"), "D:\\BBS");
  EXPECT_EQ(paths.driveRoot('C', "D:/BBS/WC30//"), "D:\\BBS\\WC30");
  EXPECT_EQ(paths.driveRoot('C', "D:\\"), "D:\\");
  // A bare "D:" gains a backslash, giving the same root as "D:\".
  EXPECT_EQ(paths.driveRoot('C', "D:"), "D:\\");
  EXPECT_EQ(paths.driveRoot('C', "\\\\server\\share\\"), "\\\\server\\share");
}

TEST(DrivePaths, NamesJoinWithOneBackslash) {
  DrivePaths paths;
  EXPECT_EQ(paths.entryPath("C:\\", "WC30"), "C:\\WC30");
  EXPECT_EQ(paths.entryPath("C:\\WC30", "DISP"), "C:\\WC30\\DISP");
}

TEST(DrivePaths, TheDirectoriesBetweenADriveRootAndAPathWhateverTheCase) {
  struct Case {
    const char* root;
    const char* path;
    // An empty list means the path is the root itself; nullopt means it does not lie below the
    // root. Found names keep the path's own case, so "wc30" stays lower case.
    std::optional<std::vector<std::string>> names;
  };
  const Case cases[] = {
      {"C:\\", "C:\\", std::vector<std::string>{}},
      {"C:\\", "C:\\WC30\\NODE1", std::vector<std::string>{"WC30", "NODE1"}},
      {"C:\\", "c:\\wc30", std::vector<std::string>{"wc30"}},
      {"D:\\BBS", "d:\\bbs\\WC30\\", std::vector<std::string>{"WC30"}},
      {"D:\\BBS", "D:/BBS/WC30", std::vector<std::string>{"WC30"}},
      {"D:\\BBS", "D:\\BBS2\\WC30", std::nullopt},
      {"C:\\", "D:\\WC30", std::nullopt},
      {"C:\\", "\\\\server\\share\\WC30", std::nullopt},
  };
  DrivePaths paths;
  for (const Case& c : cases) {
    EXPECT_EQ(paths.namesBelow(c.root, c.path), c.names) << c.root << " / " << c.path;
  }
}

TEST(DrivePaths, TheCurrentDriveIsTheWorkingDirectorysDrive) {
  struct Case {
    std::optional<std::string> workingDirectory;
    char drive;
  };
  const Case cases[] = {
      {"D:\\WC30", 'D'},
      {"e:\\", 'E'},
      {"\\\\server\\share\\WC30", 'C'},
      {std::nullopt, 'C'},
  };
  DrivePaths paths;
  for (const Case& c : cases) {
    // The drive letter comes back in upper case, as "e:\" giving 'E' shows.
    EXPECT_EQ(paths.currentDrive([&c] { return c.workingDirectory; }), c.drive)
        << c.workingDirectory.value_or("(none)");
  }
}

}  // namespace
}  // namespace arealist
