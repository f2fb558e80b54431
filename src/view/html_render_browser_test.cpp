// Loads the page of the sample board in a real browser (headless Chromium) and checks
// that the text the browser holds is the screen's text, line by line. Skipped when no
// chromium is installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "testing/display_sample.h"
#include "view/html_render.h"

namespace arealist {
namespace {

// A file that cannot be opened gives an empty string, so a missing log does not stop the test from
// reporting.
std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The text of the screen blocks of a serialised page: markup left out, entities read.
std::vector<std::string> screenTextLines(const std::string& dom) {
  std::string text;
  for (std::size_t at = dom.find("<pre"); at != std::string::npos; at = dom.find("<pre", at)) {
    // Skips the rest of the start tag. The browser's parser has already dropped the line feed
    // after it, so the text starts here with the first screen line.
    at = dom.find('>', at) + 1;
    const std::size_t end = dom.find("</pre>", at);
    for (std::size_t i = at; i < end; ++i) {
      if (dom[i] == '<') {
        // Moves to the end of the tag; the loop's own increment then steps past the ">".
        i = dom.find('>', i);
        continue;
      }
      if (dom[i] == '&') {
        const std::size_t semicolon = dom.find(';', i);
        const std::string entity = dom.substr(i, semicolon + 1 - i);
        if (entity == "&amp;") {
          text += '&';
        } else if (entity == "&lt;") {
          text += '<';
        } else if (entity == "&gt;") {
          text += '>';
        } else if (entity == "&quot;") {
          text += '"';
        } else if (entity == "&#39;") {
          text += '\'';
        } else if (entity == "&nbsp;") {
          // A browser serialises a no-break space as this entity, although the page holds the
          // character itself.
          text += "\u00A0";
        } else {
          text += entity;
        }
        i = semicolon;
        continue;
      }
      text += dom[i];
    }
    at = end;
  }
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

TEST(HtmlRenderBrowser, BrowserHoldsTheScreenTextLineByLine) {
  if (std::system("command -v chromium >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "chromium is not installed; the page was not loaded in a browser";
  }
  // The random number keeps test runs at the same time from sharing a profile or output files.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      ("arealist-view-browser-" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(dir / "profile");
  const std::filesystem::path page = dir / "LIST.html";
  const std::string display = testing::sample::displayBytes({true, false, true});
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the browser opens the page.
  std::ofstream(page, std::ios::binary)
      << renderHtml(readDisplayScreen(display, false), "LIST.BBS");

  // Chromium refuses to run as root with its sandbox on, so the sandbox is turned off for user id
  // 0 only. The time limit keeps a hanging browser from blocking the test, and the separate log
  // file keeps its messages out of the dumped page.
  const std::string command =
      "sandbox=; [ \"$(id -u)\" = 0 ] && sandbox=--no-sandbox; "
      "timeout 120 chromium --headless --disable-gpu $sandbox --disable-background-networking "
      "--disable-component-update --disable-sync --no-first-run --user-data-dir='" +
      (dir / "profile").string() + "' --dump-dom 'file://" + page.string() + "' >'" +
      (dir / "dom.html").string() + "' 2>'" + (dir / "chromium.log").string() + "'";
  const int status = std::system(command.c_str());
  // Both files are read before the directory is removed, and it is removed before the first
  // assertion, because a failed ASSERT leaves the test at once and would leave the directory
  // behind.
  const std::string dom = readAll(dir / "dom.html");
  const std::string log = readAll(dir / "chromium.log");
  std::filesystem::remove_all(dir);
  ASSERT_EQ(status, 0) << "chromium failed:\n" << log;

  EXPECT_NE(dom.find("<title>LIST.BBS</title>"), std::string::npos);
  const std::vector<std::string> expected = testing::sample::shownLines(false);
  const std::vector<std::string> shown = screenTextLines(dom);
  // Must stop the test on a mismatch, since the loop below indexes both lists with one counter.
  ASSERT_EQ(shown.size(), expected.size()) << dom;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(shown[i], expected[i]) << "line " << i + 1;
  }
}

}  // namespace
}  // namespace arealist
