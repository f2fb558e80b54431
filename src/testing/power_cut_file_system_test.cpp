#include "testing/power_cut_file_system.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace arealist::testing {
namespace {

using Names = PowerCutFileSystem::Names;

// The bytes of each file a cut would leave.
std::map<std::string, std::string> texts(const PowerCutFileSystem::Disk& disk) {
  std::map<std::string, std::string> result;
  for (const auto& [path, file] : disk) {
    result[path] = file.text();
  }
  return result;
}

// A folder with an old display file and an input, on the disk when the double is made.
FakeFileSystem board() {
  FakeFileSystem files;
  files.addFile("/d/LIST.BBS", "old", 0640);
  files.addFile("/d/INPUT.DAT", "input");
  return files;
}

struct PowerCutTest : ::testing::Test {
  FileHandle begin(const std::string& path, const std::string& bytes) {
    HostValue<FileHandle> begun = cut.beginReplacement(path);
    EXPECT_TRUE(begun.ok());
    EXPECT_TRUE(cut.write(begun.value, bytes.data(), bytes.size()).ok());
    return begun.value;
  }
  FakeFileSystem seen = board();
  PowerCutFileSystem cut{seen};
};

// A new file's bytes survive once the commit flushed them, its name over the old file
// only once the folder is flushed; until then the pessimistic reading keeps the old
// file, and the reading with the names as seen keeps the new file's name with what
// was flushed of it.
TEST_F(PowerCutTest, BytesSurviveWhenFlushedAndNamesWhenTheirFolderIs) {
  using Files = std::map<std::string, std::string>;
  const Files before = {{"/d/INPUT.DAT", "input"}, {"/d/LIST.BBS", "old"}};
  FileHandle handle = begin("/d/LIST.BBS", "new");
  ASSERT_TRUE(cut.finishReplacement(handle).ok());
  EXPECT_EQ(texts(cut.survivors(Names::kAsFlushed)), before);
  Files seenNow = texts(cut.survivors(Names::kAsSeen));
  ASSERT_EQ(seenNow.size(), 3u);
  for (const auto& [path, bytes] : seenNow) {
    if (PowerCutFileSystem::isNewFile(path)) {
      EXPECT_EQ(bytes, "") << "the new file's bytes were never flushed";
    }
  }

  ASSERT_TRUE(cut.commitReplacement(handle).ok());
  const Files after = {{"/d/INPUT.DAT", "input"}, {"/d/LIST.BBS", "new"}};
  EXPECT_EQ(texts(cut.survivors(Names::kAsFlushed)), before);
  EXPECT_EQ(texts(cut.survivors(Names::kAsSeen)), after);
  EXPECT_EQ(cut.survivors(Names::kAsSeen).at("/d/LIST.BBS").mode, 0640u);

  ASSERT_TRUE(cut.flushReplacedFolders().ok());
  EXPECT_EQ(texts(cut.survivors(Names::kAsFlushed)), after);
  EXPECT_EQ(seen.contents("/d/LIST.BBS"), "new");
}

// A new file whose name reached the disk with its folder's flush, before its bytes,
// survives empty; mounted, it is a file of the board, and a later run removes it
// before its first new file in that folder. An abandoned new file's name goes.
TEST_F(PowerCutTest, ANewFileLeftByACutIsRemovedByTheNextRun) {
  FileHandle first = begin("/d/LIST.BBS", "new");
  ASSERT_TRUE(cut.commitReplacement(first).ok());
  FileHandle second = begin("/d/OTHER.BBS", "other");
  FileHandle third = begin("/d/THIRD.BBS", "third");
  cut.abandonReplacement(third);
  ASSERT_TRUE(cut.flushReplacedFolders().ok());
  PowerCutFileSystem::Disk left = cut.survivors(Names::kAsFlushed);
  ASSERT_EQ(left.size(), 3u);
  std::string stray;
  for (const auto& [path, file] : left) {
    if (PowerCutFileSystem::isNewFile(path)) {
      stray = path;
      EXPECT_EQ(file.text(), "");
    }
  }
  ASSERT_FALSE(stray.empty());
  cut.abandonReplacement(second);
  EXPECT_EQ(cut.calls(), 10);

  FakeFileSystem mounted;
  mounted.addDirectory("/d");
  mounted.addDirectory("/e");
  mounted.addFile("/d/GONE.BBS", "not on the disk");
  PowerCutFileSystem::mount(left, mounted);
  EXPECT_EQ(mounted.allPaths(),
            (std::vector<std::string>{"/", "/d", stray, "/d/INPUT.DAT", "/d/LIST.BBS", "/e"}));
  PowerCutFileSystem next(mounted, 2);
  HostValue<FileHandle> begun = next.beginReplacement("/d/OTHER.BBS");
  ASSERT_TRUE(begun.ok());
  EXPECT_FALSE(mounted.exists(stray));
  next.abandonReplacement(begun.value);
  EXPECT_EQ(
      texts(next.survivors(Names::kAsSeen)),
      (std::map<std::string, std::string>{{"/d/INPUT.DAT", "input"}, {"/d/LIST.BBS", "new"}}));
}

}  // namespace
}  // namespace arealist::testing
