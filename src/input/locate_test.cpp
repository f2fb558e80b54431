#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/slash_paths.h"
#include "input/input_files.h"
#include "testing/fake_host_files.h"
#include "testing/reader_harness.h"

namespace arealist {
namespace {

using testing::ReaderRun;

// A run that looks for `name`: the name found, or the failure it ended with.
struct Located {
  std::optional<std::string> name;
  std::string failureText;
  std::string badLine;
};

Located locate(ReaderRun& run, const std::string& name) {
  Located result;
  std::optional<testing::ReaderFailure> failure = run.parts.failureOf([&] {
    result.name = locateKeptInputFile(run.parts.services, run.faults, run.parts.textFiles, name);
  });
  if (failure.has_value()) {
    EXPECT_FALSE(result.name.has_value());
    result.failureText = failure->FailureText;
    result.badLine = failure->BadLine;
  }
  return result;
}

const std::string kLong(70, 'L');

// The search along the DOS search list, AREALIST_PATH here (what makes PATH the list
// is below).
TEST(LocateInputFile, FindsTheFileInTheCurrentDirectoryOrAlongTheSearchList) {
  struct Case {
    const char* what;
    std::optional<std::string> list;
    std::vector<std::string> files;  // host paths, the working directory is /bbs/WC30
    std::optional<std::string> found;
  };
  const Case cases[] = {
      {"current directory",
       "C:\\WILDCAT",
       {"/bbs/WC30/MAKEWILD.DAT", "/bbs/WILDCAT/MAKEWILD.DAT"},
       "MAKEWILD.DAT"},
      {"mixed case in the current directory",
       std::nullopt,
       {"/bbs/WC30/MakeWild.Dat"},
       "MAKEWILD.DAT"},
      {"a directory counts as present", std::nullopt, {"/bbs/WC30/MAKEWILD.DAT/x"}, "MAKEWILD.DAT"},
      {"drive C", "C:\\WILDCAT", {"/bbs/WILDCAT/MAKEWILD.DAT"}, "C:\\WILDCAT\\MAKEWILD.DAT"},
      {"lower case on drive D",
       "d:\\bbs\\data",
       {"/data/bbs/data/MAKEWILD.DAT"},
       "D:\\BBS\\DATA\\MAKEWILD.DAT"},
      {"no drive: taken from the root",
       "WILDCAT",
       {"/bbs/WC30/WILDCAT/MAKEWILD.DAT", "/bbs/WILDCAT/MAKEWILD.DAT"},
       "C:\\WILDCAT\\MAKEWILD.DAT"},
      {"no drive, only below the current directory",
       "WILDCAT",
       {"/bbs/WC30/WILDCAT/MAKEWILD.DAT"},
       std::nullopt},
      {"drive without backslash",
       "C:WILDCAT",
       {"/bbs/WC30/WILDCAT/MAKEWILD.DAT", "/bbs/WILDCAT/MAKEWILD.DAT"},
       std::nullopt},
      {"first of two",
       "C:\\DOS;C:\\WILDCAT",
       {"/bbs/DOS/MAKEWILD.DAT", "/bbs/WILDCAT/MAKEWILD.DAT"},
       "C:\\DOS\\MAKEWILD.DAT"},
      {"after a missing directory",
       "C:\\NONE;C:\\WILDCAT",
       {"/bbs/WILDCAT/MAKEWILD.DAT"},
       "C:\\WILDCAT\\MAKEWILD.DAT"},
      {"empty entry ends the search",
       "C:\\DOS;;C:\\WILDCAT",
       {"/bbs/WILDCAT/MAKEWILD.DAT"},
       std::nullopt},
      {"lower-case entry, mixed case on disk",
       "c:\\wildcat",
       {"/bbs/WildCat/makewild.dat"},
       "C:\\WILDCAT\\MAKEWILD.DAT"},
      {"root of C", "C:\\", {"/bbs/MAKEWILD.DAT"}, "C:\\MAKEWILD.DAT"},
      {"trailing backslash",
       "C:\\WILDCAT\\",
       {"/bbs/WILDCAT/MAKEWILD.DAT"},
       "C:\\WILDCAT\\MAKEWILD.DAT"},
      {"leading backslash",
       "\\WILDCAT",
       {"/bbs/WILDCAT/MAKEWILD.DAT"},
       "C:\\WILDCAT\\MAKEWILD.DAT"},
      {"an entry longer than a DOS directory",
       "C:\\DOS;C:\\" + kLong,
       {"/bbs/" + kLong + "/MAKEWILD.DAT"},
       "C:\\" + kLong + "\\MAKEWILD.DAT"},
      {"a directory on the path is no file",
       "C:\\WILDCAT",
       {"/bbs/WILDCAT/MAKEWILD.DAT/x"},
       std::nullopt},
      {"no search list", std::nullopt, {"/bbs/WILDCAT/MAKEWILD.DAT"}, std::nullopt},
      {"an empty search list", "", {"/bbs/WILDCAT/MAKEWILD.DAT"}, std::nullopt},
  };
  for (const Case& row : cases) {
    ReaderRun run;
    run.files.setEnvironment("AREALIST_DRIVE_D", "/data");
    if (row.list.has_value()) {
      run.files.setEnvironment("AREALIST_PATH", *row.list);
    }
    for (const std::string& file : row.files) {
      run.files.addFile(file, "");
    }
    Located located = locate(run, "MAKEWILD.DAT");
    EXPECT_EQ(located.name, row.found) << row.what;
    if (!row.found.has_value()) {
      EXPECT_EQ(located.failureText, "MAKEWILD.DAT not found.  Is it in the DOS PATH?") << row.what;
      EXPECT_EQ(located.badLine, "") << row.what;
    }
  }
}

// Paths of a host whose own paths are DOS names, as Windows has them, on the fake
// file system: its PATH is a DOS list whatever it holds.
struct DosNamedPaths : SlashPaths {
  bool pathsAreDosNames() const override { return true; }
};

class FilesOfADosNamedHost : public testing::FakeFileSystem {
 public:
  const HostPaths& paths() override { return paths_; }

 private:
  DosNamedPaths paths_;
};

// AREALIST_PATH is the search list when it is set, even empty; without it PATH is,
// where it reads as a DOS list. The file is in C:\WILDCAT and in C:\WC30\WILDCAT, so
// that the entry "WILDCAT" finds it (and gives C:\WILDCAT).
TEST(LocateInputFile, SearchesAreaListPathElsePathWhereItIsADosList) {
  struct Case {
    const char* what;
    std::optional<std::string> arealistPath;
    std::optional<std::string> path;
    bool dosNamedHost;
    std::optional<std::string> found;
  };
  const Case cases[] = {
      {"AREALIST_PATH", "C:\\WILDCAT", std::nullopt, false, "C:\\WILDCAT\\MAKEWILD.DAT"},
      {"AREALIST_PATH in the place of PATH", "C:\\DOS", "C:\\WILDCAT", false, std::nullopt},
      {"an empty AREALIST_PATH searches nothing", "", "C:\\WILDCAT", false, std::nullopt},
      {"PATH holding a backslash", std::nullopt, "C:\\WILDCAT", false, "C:\\WILDCAT\\MAKEWILD.DAT"},
      {"PATH holding a semicolon", std::nullopt, "WILDCAT;C:\\DOS", false,
       "C:\\WILDCAT\\MAKEWILD.DAT"},
      {"a POSIX PATH is the shell's", std::nullopt, "WILDCAT", false, std::nullopt},
      {"a POSIX colon list", std::nullopt, "/usr/local/bin:/usr/bin:/bin", false, std::nullopt},
      {"any PATH of a host with DOS names", std::nullopt, "WILDCAT", true,
       "C:\\WILDCAT\\MAKEWILD.DAT"},
      {"AREALIST_PATH there too", "C:\\DOS", "C:\\WILDCAT", true, std::nullopt},
  };
  for (const Case& row : cases) {
    FilesOfADosNamedHost dosNamed;
    testing::FakeFileSystem slashed;
    testing::FakeFileSystem& files = row.dosNamedHost ? dosNamed : slashed;
    files.setEnvironment("AREALIST_DRIVE_C", "/bbs");
    files.addDirectory("/bbs/WC30");
    files.setWorkingDirectory("/bbs/WC30");
    files.addFile("/bbs/WILDCAT/MAKEWILD.DAT", "");
    files.addFile("/bbs/WC30/WILDCAT/MAKEWILD.DAT", "");
    files.addDirectory("/bbs/DOS");
    if (row.arealistPath.has_value()) {
      files.setEnvironment("AREALIST_PATH", *row.arealistPath);
    }
    if (row.path.has_value()) {
      files.setEnvironment("PATH", *row.path);
    }
    FileServices services(files);
    std::optional<std::string> found;
    try {
      found = locateInputFile(services, files, "MAKEWILD.DAT");
    } catch (const FatalInputFailure& failure) {
      EXPECT_EQ(failure.failureText(), "MAKEWILD.DAT not found.  Is it in the DOS PATH?");
    }
    EXPECT_EQ(found, row.found) << row.what;
  }
}

TEST(LocateInputFile, AnUnreadableFileInTheCurrentDirectoryIsPresent) {
  ReaderRun run;
  run.files.addFile("/bbs/WC30/AREALIST.CFG", "", 0);
  EXPECT_EQ(locate(run, "AREALIST.CFG").name, "AREALIST.CFG");
}

TEST(LocateInputFile, TheFirstMissingFileEndsTheRunWithItsMessage) {
  ReaderRun run;
  run.files.setEnvironment("PATH", "C:\\WILDCAT");
  run.files.addFile("/bbs/WC30/AREALIST.CFG", "");
  run.files.addFile("/bbs/WILDCAT/MAKEWILD.DAT", "");
  EXPECT_EQ(locate(run, "AREALIST.CFG").name, "AREALIST.CFG");
  EXPECT_EQ(locate(run, "MAKEWILD.DAT").name, "C:\\WILDCAT\\MAKEWILD.DAT");
  Located missing = locate(run, "CONFDESC.DAT");
  EXPECT_EQ(missing.name, std::nullopt);
  EXPECT_EQ(missing.failureText, "CONFDESC.DAT not found.  Is it in the DOS PATH?");
  EXPECT_EQ(missing.badLine, "");
}

// A file that comes into the current directory while the location asks for the
// current drive: it is there at the second look, which is taken on the current
// directory as the directory service gave it, without a search along PATH.
class FileAppearsMeanwhile : public testing::FakeFileSystem {
 public:
  explicit FileAppearsMeanwhile(std::string path) : path_(std::move(path)) {}
  HostValue<std::string> workingDirectory() override {
    // The first look resolves the bare name, the second is the directory service's.
    if (++asked_ == 2) {
      addFile(path_, "");
    }
    return testing::FakeFileSystem::workingDirectory();
  }

 private:
  std::string path_;
  int asked_ = 0;
};

TEST(LocateInputFile, AFileThatAppearsMeanwhileIsTakenFromTheCurrentDirectory) {
  struct Case {
    const char* workingDirectory;
    const char* found;
  };
  const Case cases[] = {
      {"/bbs/WC30", "C:\\WC30\\MAKEWILD.DAT"},
      // The root gives a lone NUL: one backslash after the drive, not two.
      {"/bbs", "C:\\MAKEWILD.DAT"},
  };
  for (const Case& c : cases) {
    FileAppearsMeanwhile files(std::string(c.workingDirectory) + "/MAKEWILD.DAT");
    files.setEnvironment("AREALIST_DRIVE_C", "/bbs");
    files.setEnvironment("PATH", "C:\\WILDCAT");
    files.addFile("/bbs/WILDCAT/MAKEWILD.DAT", "");
    files.addDirectory(c.workingDirectory);
    files.setWorkingDirectory(c.workingDirectory);
    FileServices services(files);
    EXPECT_EQ(locateInputFile(services, files, "MAKEWILD.DAT"), c.found) << c.workingDirectory;
  }
}

}  // namespace
}  // namespace arealist
