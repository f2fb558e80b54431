// The example configuration that is installed with the documentation is one the
// program takes: on the sample board's files it writes the display files it names,
// with the groups it gives, and the check finds nothing in it but conferences the
// sample board has not named. The README's example of the check is what the check
// prints.
#include <gtest/gtest.h>

#include <algorithm>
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

  RunResult check =
      runProgram(programPath(), driveC.path(), board, RunMode::kPlain, {}, {"--check"});
  // Its include lists name conferences that the sample board has not named yet.
  EXPECT_EQ(check.status, 3) << check.screen;
  const std::string unnamed =
      "AREALIST.CFG:35: warning: group 1 \"Local Conferences\" includes "
      "15, without a name in CONFDESC.DAT: not listed\n"
      "AREALIST.CFG:36: warning: group 2 \"Programming\" includes 32-35, "
      "40, 42, without a name in CONFDESC.DAT: not listed\n"
      "AREALIST.CFG:37: warning: group 3 \"Echo Areas\" includes 120-199, "
      "215-250, without a name in CONFDESC.DAT: not listed\n"
      "board \"Harbour Lights BBS\"";
  EXPECT_EQ(check.screen.rfind(unnamed, 0), 0u) << check.screen;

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

// The indented block of the README that follows the comment `marker`, without its
// indent; the lines of a configuration block end with CR LF, as a DOS file's do.
std::string readmeBlock(const std::string& readme, const std::string& marker, const char* lineEnd) {
  std::size_t at = readme.find("<!-- " + marker + " -->\n");
  if (at == std::string::npos) {
    ADD_FAILURE() << "the README has no block \"" << marker << "\"";
    return {};
  }
  at = readme.find('\n', at) + 1;
  std::string block;
  std::string blankLines;
  for (std::size_t end; at < readme.size(); at = end + 1) {
    end = std::min(readme.find('\n', at), readme.size());
    const std::string line = readme.substr(at, end - at);
    if (line.empty()) {
      // A blank line inside the block belongs to it; those around it do not.
      blankLines += block.empty() ? "" : lineEnd;
      continue;
    }
    if (line.rfind("    ", 0) != 0) {
      break;
    }
    block += blankLines + line.substr(4) + lineEnd;
    blankLines.clear();
  }
  return block;
}

// The README's check example is what the check prints for the AREALIST.CFG that it
// shows, written over the sample board's, with C:\WC30\DISP there and C:\WC30\LISTS
// not; drive C is /srv/bbs in the README.
TEST(ReadmeExamples, TheCheckPrintsWhatTheReadmeShows) {
  const std::string readme = fileBytes(kSource / "README.md");
  testing::fixture::ScratchDirectory driveC("arealist-readme");
  copyFolder(kSource / "examples" / "board", driveC.path());
  const fs::path board = driveC.path() / "WC30";
  fs::create_directories(board / "DISP");
  testing::fixture::writeFixtureFile(
      board, "AREALIST.CFG", readmeBlock(readme, "the check's example: AREALIST.CFG", "\r\n"));
  std::string shown = readmeBlock(readme, "the check's example: its output", "\n");
  for (std::size_t at = 0; (at = shown.find("/srv/bbs", at)) != std::string::npos;) {
    shown.replace(at, 8, driveC.path().string());
  }
  ASSERT_FALSE(shown.empty());

  RunResult check =
      runProgram(programPath(), driveC.path(), board, RunMode::kPlain, {}, {"--check"});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.screen, shown);
}

}  // namespace
}  // namespace arealist::e2e
