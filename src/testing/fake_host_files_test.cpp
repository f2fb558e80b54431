/*
 * Checks the in-memory file system in two ways. The shared contract cases run on a FakeDisk three
 * times: on the fake alone and through each of two file systems laid over it. The tests below then
 * use the fake directly for its own rules: broken links, permission bits, file identity, the modes
 * and handles of replacements, and positions past the end. Each test builds its own tree, so none
 * depends on another.
 */
#include "testing/fake_host_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testing/fault_injecting_file_system.h"
#include "testing/file_system_contract.h"
#include "testing/power_cut_file_system.h"

namespace arealist::testing {
namespace {

// The fake's disk for the cases every file system answers alike: the folder /disk of
// the in-memory tree, seen through the file system that `layer` puts in front of it
// (none: the fake itself).
class FakeDisk : public ContractDisk {
 public:
  using Layer = std::function<std::unique_ptr<HostFileSystem>(FakeFileSystem&)>;
  explicit FakeDisk(const Layer& layer = {}) {
    files_.addDirectory(kRoot);
    if (layer) {
      layer_ = layer(files_);
    }
  }
  // Only host calls pass through the layer; the building and inspecting methods below go straight
  // to files_, so the layer does not see them.
  HostFileSystem& host() override { return layer_ ? *layer_ : files_; }
  std::string path(const std::string& name) const override {
    return name.empty() ? kRoot : std::string(kRoot) + "/" + name;
  }
  void addFile(const std::string& name, const std::string& contents) override {
    files_.addFile(path(name), contents);
  }
  void addDirectory(const std::string& name) override { files_.addDirectory(path(name)); }
  void makeReadOnly(const std::string& name) override {
    // The fake has no call to change a file's mode, so the file is added again with its own bytes
    // and 0444. That makes a new node, with a new identity; a missing file would come out empty.
    files_.addFile(path(name), files_.contents(path(name)).value_or(""), 0444);
  }
  std::optional<std::string> contents(const std::string& name) const override {
    return files_.contents(path(name));
  }
  std::vector<std::string> namesIn(const std::string& name) const override {
    const std::string folder = path(name) + "/";
    std::vector<std::string> names;
    for (const std::string& entry : files_.allPaths()) {
      // The final '/' of `folder` leaves out the folder itself. For "/disk/", "/disk/a" is kept,
      // and "/disk/sub/x" is dropped for the slash after "sub".
      if (entry.starts_with(folder) && entry.find('/', folder.size()) == std::string::npos) {
        names.push_back(entry.substr(folder.size()));
      }
    }
    return names;
  }

 private:
  static constexpr const char* kRoot = "/disk";
  // Declared before layer_, so it is destroyed after it: the layer is handed a reference to this
  // object.
  FakeFileSystem files_;
  std::unique_ptr<HostFileSystem> layer_;
};

// The fake, and the doubles that stand in front of it answering as it does while they
// are not told to fail or to cut the power.
INSTANTIATE_TEST_SUITE_P(
    Fake, FileSystemContract,
    ::testing::Values(ContractDiskMaker{"Fake", [] { return std::make_unique<FakeDisk>(); }},
                      ContractDiskMaker{
                          "FaultInjecting",
                          [] {
                            return std::make_unique<FakeDisk>([](FakeFileSystem& fake) {
                              return std::make_unique<FaultInjectingFileSystem>(fake);
                            });
                          }},
                      ContractDiskMaker{"PowerCut",
                                        [] {
                                          return std::make_unique<FakeDisk>(
                                              [](FakeFileSystem& fake) {
                                                return std::make_unique<PowerCutFileSystem>(fake);
                                              });
                                        }}),
    contractDiskName);

// Reads on from the handle's present position. The small buffer makes a longer text take several
// reads, and an error ends the text just as the end of the file does.
std::string readAll(HostFileSystem& host, FileHandle handle) {
  std::string text;
  char buffer[4];
  for (;;) {
    auto got = host.read(handle, buffer, sizeof buffer);
    if (!got.ok() || got.value == 0) {
      return text;
    }
    text.append(buffer, got.value);
  }
}

TEST(FakeFileSystem, ListsTheEntriesOfADirectory) {
  FakeFileSystem fs;
  fs.addFile("/bbs/MAKEWILD.DAT", "x");
  fs.addDirectory("/bbs/sub");
  fs.addFile("/bbs/sub/deep", "y");
  fs.addBrokenLink("/bbs/gone");
  // 0311 lacks the 0400 bit: the directory is there but cannot be listed.
  fs.addDirectory("/locked", 0311);
  auto listed = fs.listDirectory("/bbs");
  ASSERT_TRUE(listed.ok());
  // The fake lists in reverse byte order, so the names are sorted first; capitals then come before
  // small letters.
  std::sort(listed.value.begin(), listed.value.end());
  EXPECT_EQ(listed.value, (std::vector<std::string>{"MAKEWILD.DAT", "gone", "sub"}));
  EXPECT_EQ(fs.listDirectory("/bbs/MAKEWILD.DAT").error, HostError::kPathNotFound);
  EXPECT_EQ(fs.listDirectory("/none").error, HostError::kNotFound);
  EXPECT_EQ(fs.listDirectory("/locked").error, HostError::kAccessDenied);
  // What the listing shows of a broken link cannot be looked up or opened.
  EXPECT_EQ(fs.lookUp("/bbs/gone").error, HostError::kNotFound);
  EXPECT_EQ(fs.open("/bbs/gone", FileAccess::kRead, FileSharing::kDenyNone).error,
            HostError::kNotFound);
  EXPECT_EQ(fs.lookUp("/bbs/sub").value.kind, EntryKind::kDirectory);
  // A file stands where a directory is needed, which is kPathNotFound and not kNotFound.
  EXPECT_EQ(fs.lookUp("/bbs/MAKEWILD.DAT/x").error, HostError::kPathNotFound);
}

TEST(FakeFileSystem, PermissionBitsAreEnforced) {
  FakeFileSystem fs;
  fs.addFile("/d/ro", "x", 0444);
  fs.addFile("/d/wo", "x", 0200);
  fs.addDirectory("/locked", 0555);
  // kReadWrite needs both 0400 and 0200, and 0444 has only the first.
  EXPECT_EQ(fs.open("/d/ro", FileAccess::kReadWrite, FileSharing::kDenyNone).error,
            HostError::kAccessDenied);
  EXPECT_EQ(fs.open("/d/wo", FileAccess::kRead, FileSharing::kDenyNone).error,
            HostError::kAccessDenied);
  EXPECT_TRUE(fs.open("/d/ro", FileAccess::kRead, FileSharing::kDenyNone).ok());
  EXPECT_EQ(fs.open("/d", FileAccess::kRead, FileSharing::kDenyNone).error,
            HostError::kIsADirectory);
  EXPECT_EQ(fs.beginReplacement("/locked/new").error, HostError::kAccessDenied);
  // A missing folder is kPathNotFound for a replacement, while listing the same folder gives
  // kNotFound.
  EXPECT_EQ(fs.beginReplacement("/none/new").error, HostError::kPathNotFound);
  EXPECT_EQ(fs.beginReplacement("/d").error, HostError::kIsADirectory);
  // A file without any write bit is read-only: never replaced, though its folder may
  // take new files.
  EXPECT_EQ(fs.beginReplacement("/d/ro").error, HostError::kAccessDenied);
  // 0200 is enough, because replacing a file does not read the old one.
  EXPECT_TRUE(fs.beginReplacement("/d/wo").ok());
}

TEST(FakeFileSystem, TwoNamesOfOneFileHaveOneIdentity) {
  FakeFileSystem fs;
  fs.addFile("/bbs/CONFDESC.DAT", "records");
  // The same bytes as the first file, to show that identity does not come from the contents.
  fs.addFile("/bbs/OTHER.DAT", "records");
  fs.addSecondName("/disp/LIST.TXT", "/bbs/CONFDESC.DAT");
  FileIdentity input = fs.lookUp("/bbs/CONFDESC.DAT").value.identity;
  EXPECT_TRUE(input.known());
  EXPECT_TRUE(sameFile(fs.lookUp("/disp/LIST.TXT").value.identity, input));
  EXPECT_FALSE(sameFile(fs.lookUp("/bbs/OTHER.DAT").value.identity, input));
  EXPECT_FALSE(sameFile(FileIdentity{}, FileIdentity{}));
  // A replacement is a new file, under the name it took.
  auto replacing = fs.beginReplacement("/disp/LIST.TXT");
  // Nothing was written, so LIST.TXT is now an empty new file. CONFDESC.DAT keeps its bytes
  // because only the other name was given a new node.
  ASSERT_TRUE(fs.commitReplacement(replacing.value).ok());
  EXPECT_FALSE(sameFile(fs.lookUp("/disp/LIST.TXT").value.identity, input));
  EXPECT_EQ(fs.contents("/bbs/CONFDESC.DAT"), "records");
}

TEST(FakeFileSystem, AReplacementTakesItsTargetsPlaceOnlyWhenCommitted) {
  FakeFileSystem fs;
  // 0640 is neither addFile's default 0644 nor the 0666 of a new file, so finding it after the
  // commit proves that it was carried over.
  fs.addFile("/d/old", "old", 0640);
  auto reading = fs.open("/d/old", FileAccess::kRead, FileSharing::kDenyNone);
  auto replacing = fs.beginReplacement("/d/old");
  ASSERT_TRUE(replacing.ok());
  ASSERT_EQ(fs.write(replacing.value, "fresh", 5).value, 5u);
  EXPECT_EQ(fs.read(replacing.value, nullptr, 0).error, HostError::kBadHandle);
  EXPECT_EQ(fs.close(replacing.value).error, HostError::kBadHandle);
  EXPECT_EQ(fs.contents("/d/old"), "old");
  // The bytes in progress have no path of their own: no temporary file appears in the tree.
  EXPECT_EQ(fs.allPaths(), (std::vector<std::string>{"/", "/d", "/d/old"}));
  EXPECT_TRUE(fs.commitReplacement(replacing.value).ok());
  EXPECT_EQ(fs.contents("/d/old"), "fresh");
  EXPECT_EQ(fs.info("/d/old")->mode, 0640u);
  // An open handle keeps the file it opened.
  EXPECT_EQ(readAll(fs, reading.value), "old");
  // The first commit erased the handle, so it cannot be used twice.
  EXPECT_EQ(fs.commitReplacement(replacing.value).error, HostError::kBadHandle);

  auto fresh = fs.beginReplacement("/d/new");
  fs.write(fresh.value, "x", 1);
  EXPECT_TRUE(fs.commitReplacement(fresh.value).ok());
  EXPECT_EQ(fs.info("/d/new")->mode, 0666u);

  auto abandoned = fs.beginReplacement("/d/old");
  fs.write(abandoned.value, "lost", 4);
  // The two are `reading` and `abandoned`; both commits gave up their handles.
  EXPECT_EQ(fs.openHandles(), 2);
  fs.abandonReplacement(abandoned.value);
  EXPECT_EQ(fs.contents("/d/old"), "fresh");
  EXPECT_TRUE(fs.close(reading.value).ok());
  EXPECT_EQ(fs.openHandles(), 0);
}

TEST(FakeFileSystem, SeeksSizesAndReadsPastTheEnd) {
  FakeFileSystem fs;
  fs.addFile("/f", "0123456789");
  auto handle = fs.open("/f", FileAccess::kRead, FileSharing::kDenyNone).value;
  EXPECT_TRUE(fs.seek(handle, 7).ok());
  EXPECT_EQ(fs.size(handle).value, 10);
  char buffer[8];
  // From position 7 of 10 bytes only 7, 8 and 9 are left, so 3 of the 8 asked for come back.
  EXPECT_EQ(fs.read(handle, buffer, 8).value, 3u);
  EXPECT_EQ(fs.read(handle, buffer, 8).value, 0u);
  // Moving past the end succeeds; the read after it returns nothing and reports no error.
  EXPECT_TRUE(fs.seek(handle, 20).ok());
  EXPECT_EQ(fs.read(handle, buffer, 8).value, 0u);
  EXPECT_EQ(fs.seek(handle, -1).error, HostError::kInvalidArgument);
  EXPECT_EQ(fs.write(handle, "x", 1).error, HostError::kBadHandle);
  EXPECT_TRUE(fs.close(handle).ok());
  EXPECT_EQ(fs.close(handle).error, HostError::kBadHandle);
}

}  // namespace
}  // namespace arealist::testing
