#include "fileio/dos_names.h"

#include <gtest/gtest.h>

#include "testing/fake_host_files.h"
#include "testing/fault_injecting_file_system.h"

namespace arealist {
namespace {

class DosNamesTest : public ::testing::Test {
 protected:
  DosNamesTest() {
    fs.setEnvironment("AREALIST_DRIVE_C", "/bbs/");
    fs.setEnvironment("AREALIST_DRIVE_D", "/data");
    fs.addFile("/bbs/Wildcat/makewild.dat", "");
    fs.addFile("/bbs/Wildcat/FILE.TXT", "");
    fs.addFile("/bbs/Wildcat/Conf.dat", "");
    fs.addFile("/bbs/Wildcat/CONF.DAT", "");
    fs.addFile("/bbs/Wildcat/conf.dat", "");
    fs.addDirectory("/bbs/Wildcat/sub");
    fs.addFile("/data/bbs/data/confdesc.dat", "");
    fs.addFile("/tmp/x", "");
    fs.addFile("/bbs/Wildcat Files/Conference Descriptions.data", "");
    fs.setWorkingDirectory("/bbs/Wildcat");
  }
  testing::FakeFileSystem fs;
  DosNames names{fs};
};

TEST_F(DosNamesTest, ResolvesNamesOnTheirDrives) {
  struct Case {
    const char* dosName;
    const char* hostPath;
  };
  const Case cases[] = {
      {"MAKEWILD.DAT", "/bbs/Wildcat/makewild.dat"},
      {"c:\\wildcat\\Makewild.Dat", "/bbs/Wildcat/makewild.dat"},
      {"C:MAKEWILD.DAT", "/bbs/Wildcat/makewild.dat"},
      {"\\WILDCAT\\SUB", "/bbs/Wildcat/sub"},
      {"\\WILDCAT\\SUB\\", "/bbs/Wildcat/sub"},
      {"SUB/.", "/bbs/Wildcat/sub"},
      {"SUB\\NEW.TXT", "/bbs/Wildcat/sub/NEW.TXT"},
      {"\\AREALIST.BBS", "/bbs/AREALIST.BBS"},
      {"..\\..\\..\\WILDCAT\\FILE.TXT", "/bbs/Wildcat/FILE.TXT"},
      {"C:\\..\\X", "/bbs/X"},
      {".\\file.txt", "/bbs/Wildcat/FILE.TXT"},
      {"D:\\BBS\\DATA\\CONFDESC.DAT", "/data/bbs/data/confdesc.dat"},
      {"D:BBS\\DATA\\CONFDESC.DAT", "/data/bbs/data/confdesc.dat"},
      {"E:\\TMP\\X", "/tmp/x"},
      {"C:\\", "/bbs"},
      {"conf.dat", "/bbs/Wildcat/conf.dat"},
      {"CONF.DAT", "/bbs/Wildcat/CONF.DAT"},
      {"Conf.Dat", "/bbs/Wildcat/CONF.DAT"},
      // Names longer than DOS allows, with blanks inside, are matched the same way.
      {"C:\\WILDCAT FILES\\CONFERENCE DESCRIPTIONS.DATA",
       "/bbs/Wildcat Files/Conference Descriptions.data"},
      {"\\wildcat files\\NEW LONG NAME.TEXT", "/bbs/Wildcat Files/NEW LONG NAME.TEXT"},
  };
  for (const Case& row : cases) {
    ResolvedName resolved = names.resolve(row.dosName);
    EXPECT_EQ(resolved.error, HostError::kNone) << row.dosName;
    EXPECT_EQ(resolved.path, row.hostPath) << row.dosName;
  }
}

TEST_F(DosNamesTest, AMissingOrFileDirectoryOnTheWayIsPathNotFound) {
  const char* const cases[] = {
      "C:\\MISSING\\X",
      "FILE.TXT\\X",
      // A name that ends at a folder, where a file stands.
      "FILE.TXT\\",
      "C:\\WILDCAT\\FILE.TXT/",
      "FILE.TXT\\.",
      "\\WILDCAT\\SUB\\..\\MAKEWILD.DAT\\",
      "C:\\\\WILDCAT\\FILE.TXT",
      "Q:\\NOWHERE\\X",
  };
  for (const char* dosName : cases) {
    EXPECT_EQ(names.resolve(dosName).error, HostError::kPathNotFound) << dosName;
  }
}

// A folder that may be searched but not listed is passed by the name as written, as
// nothing better can be known of it; one that cannot be listed for another reason
// fails the name with the host's error, since the entry in another case that it may
// hold would be missed (and a new file made beside it).
TEST_F(DosNamesTest, AFolderThatCannotBeListedPassesOnlyWhenRefused) {
  struct Case {
    const char* folder;  // the folder whose listing fails
    const char* dosName;
  };
  const Case cases[] = {
      {"/bbs/Wildcat", "C:\\WILDCAT\\MAKEWILD.DAT"},  // the last part's folder
      // A folder on the way, passed by its name as written where it is refused.
      {"/bbs", "C:\\Wildcat\\SUB\\X"},
  };
  for (const Case& c : cases) {
    for (HostError error :
         {HostError::kAccessDenied, HostError::kIoError, HostError::kTooManyOpenFiles}) {
      SCOPED_TRACE(std::string(c.dosName) + ", " + c.folder + ": " + testing::hostErrorName(error));
      testing::FaultInjectingFileSystem faulty(fs);
      faulty.failOperationOn(testing::FileCall::kListDirectory, c.folder, error);
      ResolvedName resolved = DosNames(faulty).resolve(c.dosName);
      if (error == HostError::kAccessDenied) {
        EXPECT_EQ(resolved.error, HostError::kNone);
        EXPECT_FALSE(resolved.path.empty());
      } else {
        EXPECT_EQ(resolved.error, error);
      }
    }
  }
}

// What a name that ends at a folder stands for is known only by looking at it: a look
// that fails is the name's failure, never the entry taken as a folder.
TEST_F(DosNamesTest, ANameEndingAtAFolderFailsWhenItCannotBeLookedAt) {
  struct Case {
    const char* dosName;
    const char* lookedAt;
  };
  const Case cases[] = {{"C:\\WILDCAT\\FILE.TXT\\", "/bbs/Wildcat/FILE.TXT"},
                        {"SUB\\", "/bbs/Wildcat/sub"}};
  for (const Case& c : cases) {
    for (HostError error : {HostError::kIoError, HostError::kFileTooLarge, HostError::kNotFound}) {
      SCOPED_TRACE(std::string(c.dosName) + ": " + testing::hostErrorName(error));
      testing::FaultInjectingFileSystem faulty(fs);
      faulty.failOperationOn(testing::FileCall::kLookUp, c.lookedAt, error);
      EXPECT_EQ(DosNames(faulty).resolve(c.dosName).error,
                error == HostError::kNotFound ? HostError::kPathNotFound : error);
    }
  }
}

TEST_F(DosNamesTest, ANameWithANulByteInsideIsRefused) {
  using namespace std::string_view_literals;
  EXPECT_EQ(names.resolve("C:\\WILDCAT\\FILE\0.TXT"sv).error, HostError::kInvalidArgument);
  EXPECT_EQ(names.resolve("C:\\WILD\0CAT\\FILE.TXT"sv).error, HostError::kInvalidArgument);
  EXPECT_EQ(names.resolveParent("\0"sv).error, HostError::kInvalidArgument);
}

TEST_F(DosNamesTest, OutsideDriveCTheWorkingDirectoryIsTheTop) {
  fs.addFile("/home/op/A.CFG", "");
  fs.setWorkingDirectory("/home/op");
  EXPECT_EQ(names.resolve("a.cfg").path, "/home/op/A.CFG");
  EXPECT_EQ(names.resolve("..\\a.cfg").path, "/home/op/A.CFG");
  EXPECT_EQ(names.currentDirectory(3).path, "");
  EXPECT_EQ(names.resolve("\\WILDCAT\\FILE.TXT").path, "/bbs/Wildcat/FILE.TXT");
}

TEST_F(DosNamesTest, TheCurrentDirectoryOfEachDrive) {
  fs.setWorkingDirectory("/bbs/Wildcat/sub");
  EXPECT_EQ(names.currentDirectory(3).path, "Wildcat\\sub");
  EXPECT_EQ(names.currentDirectory(4).path, "");
  EXPECT_EQ(names.currentDirectory(27).error, HostError::kNoDevice);
  fs.setWorkingDirectory("/bbs");
  EXPECT_EQ(names.currentDirectory(3).path, "");
}

TEST_F(DosNamesTest, AnUnboundDriveIsTheHostRoot) {
  fs.unsetEnvironment("AREALIST_DRIVE_C");
  EXPECT_EQ(names.driveDirectory('c'), "/");
  EXPECT_EQ(names.currentDirectory(3).path, "bbs\\Wildcat");
  EXPECT_EQ(names.resolve("\\TMP\\X").path, "/tmp/x");
}

TEST(DosPattern, MatchesAsDosMatchesBaseAndExtension) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"*.*", "ABC", true},
      {"*.*", "a.b", true},
      {"*", "ABC", true},
      {"*", "A.B", false},
      {"*.DAT", "makewild.dat", true},
      {"*.DAT", "makewild.da", false},
      {"A?C.TXT", "abc.txt", true},
      {"AB?.TXT", "AB.TXT", true},
      {"AB?", "ABCD", false},
      {"*.T?T", "x.txt", true},
      {"M*D.DAT", "MXYZ.DAT", true},
      {"AREALIST.TOP", "arealist.top", true},
      {"AREALIST.TOP", "arealist.to", false},
      {"AREALIST.?", "AREALIST.A", true},
      {"AREALIST.", "AREALIST", true},
      {"AREALIST.", "AREALIST.A", false},
      {"AREALIST", "AREALIST.A", false},
  };
  for (const Case& row : cases) {
    EXPECT_EQ(matchesDosPattern(row.pattern, row.name), row.matches)
        << row.pattern << " against " << row.name;
  }
}

}  // namespace
}  // namespace arealist
