// The example configuration that is installed with the documentation is one the
// program takes: on the sample board's files it writes the display files it names,
// with the groups it gives.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "e2e_support.h"

namespace arealist::e2e {
namespace {

const fs::path kSource = AREALIST_SOURCE_DIR;

TEST(ExampleConfiguration, RunsOnTheSampleBoard) {
  testing::fixture::ScratchDirectory driveC("arealist-example");
  copyFolder(kSource / "examples" / "board", driveC.path());
  const fs::path board = driveC.path() / "WC30";
  fs::create_directories(board / "DISP");
  fs::copy_file(kSource / "doc" / "AREALIST.CFG.example", board / "AREALIST.CFG",
                fs::copy_options::overwrite_existing);

  RunResult run = runProgram(programPath(), driveC.path(), board, RunMode::kPlain);
  EXPECT_EQ(run.status, 0) << run.screen;
  EXPECT_EQ(run.errors, "");
  std::set<std::string> written;
  for (const fs::directory_entry& entry : fs::directory_iterator(board / "DISP")) {
    written.insert(entry.path().filename().string());
  }
  EXPECT_EQ(written, (std::set<std::string>{"CONFLIST.BBS", "CONFLIST.RIP", "CONFLIST.TXT"}));
  const std::string plain = fileBytes(board / "DISP" / "CONFLIST.TXT");
  for (const char* title : {"Local Conferences", "Programming", "Echo Areas"}) {
    EXPECT_NE(plain.find(title), std::string::npos) << title;
  }
}

}  // namespace
}  // namespace arealist::e2e
