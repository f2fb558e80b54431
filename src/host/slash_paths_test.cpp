/*
 * Checks how drive bindings, joined names and the names below a root come out as plain strings, so
 * no directory has to exist on the host.
 */
#include "host/slash_paths.h"

#include <gtest/gtest.h>

namespace arealist {
namespace {

TEST(SlashPaths, ADriveIsTheDirectoryItIsBoundToOrTheRoot) {
  SlashPaths paths;
  EXPECT_EQ(paths.driveRoot('C', "/srv/bbs//"), "/srv/bbs");
  EXPECT_EQ(paths.driveRoot('C', "/"), "/");
  // An empty binding counts as no binding, like std::nullopt below.
  EXPECT_EQ(paths.driveRoot('D', ""), "/");
  EXPECT_EQ(paths.driveRoot('E', std::nullopt), "/");
}

TEST(SlashPaths, NamesJoinWithOneSlash) {
  SlashPaths paths;
  EXPECT_EQ(paths.entryPath("/", "bbs"), "/bbs");
  EXPECT_EQ(paths.entryPath("/bbs", "WC30"), "/bbs/WC30");
}

TEST(SlashPaths, TheDirectoriesBetweenADriveRootAndAPath) {
  struct Case {
    const char* root;
    const char* path;
    std::optional<std::vector<std::string>> names;
  };
  // An empty list means the path is the root itself, while nullopt means it lies outside the root.
  // "/bbs2/WC30" begins with the characters of "/bbs" but not with that directory.
  const Case cases[] = {
      {"/bbs", "/bbs", std::vector<std::string>{}},
      {"/bbs", "/bbs/WC30/NODE1", std::vector<std::string>{"WC30", "NODE1"}},
      {"/", "/home/op", std::vector<std::string>{"home", "op"}},
      {"/bbs", "/bbs2/WC30", std::nullopt},
      {"/bbs", "/home/op", std::nullopt},
  };
  SlashPaths paths;
  for (const Case& c : cases) {
    EXPECT_EQ(paths.namesBelow(c.root, c.path), c.names) << c.root << " / " << c.path;
  }
}

TEST(SlashPaths, TheCurrentDriveIsAlwaysCWithoutAskingForTheWorkingDirectory) {
  SlashPaths paths;
  // The callback records that it ran, so the test sees a query even if its answer were ignored.
  bool asked = false;
  EXPECT_EQ(paths.currentDrive([&asked] {
    asked = true;
    return std::optional<std::string>("/srv/bbs");
  }),
            'C');
  EXPECT_FALSE(asked);
}

}  // namespace
}  // namespace arealist
