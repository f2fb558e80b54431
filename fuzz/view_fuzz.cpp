// arealist-view on a display file of the fuzzer's bytes: the loader on a real file,
// the reading of the screens, both renderers and the command. The first byte chooses
// bit 0 a RIP file, bits 1-3 the command's options (none, --plain, --html, both,
// --help, --version, an unknown one, "--" before the file), bit 4 whether standard
// output is a terminal, bit 5 NO_COLOR, bit 6 a second file that cannot be read, bit
// 7 the file written to a scratch folder and loaded from there (the loader reads into
// a buffer of 1 MiB each time: half the inputs leave it out, for speed).
//
// The rules:
// - the loader gives back the file's bytes exactly when the refusal rule lets them be
//   shown, and refuses a folder and a file that is not there;
// - the terminal text without colours is one glyph of the code page (none a control
//   character) for each cell and a line feed for each line; the coloured text is the
//   same with nothing but SGR sequences and the clear-screen sequence added;
// - the page holds no markup but its own: every "<" opens one of its own tags, and
//   the text of its screens, its entities decoded, is the terminal text;
// - a file without DC2 reads the same as a RIP file and as an ordinary one, and one
//   without any byte that means something else is one line of exactly its bytes;
// - the command shows what the renderers give, with the exit status its words say.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/cp437.h"
#include "fuzz_board.h"
#include "fuzz_target.h"
#include "testing/board_fixture.h"
#include "view/display_load.h"
#include "view/display_screen.h"
#include "view/html_render.h"
#include "view/terminal_render.h"
#include "view/view_command.h"

namespace {

using arealist::fuzz::require;

// The UTF-8 forms of the 256 glyphs, checked once to hold no control character.
const std::set<std::string, std::less<>>& glyphs() {
  static const std::set<std::string, std::less<>> forms = [] {
    std::set<std::string, std::less<>> made;
    for (int byte = 0; byte < 256; ++byte) {
      const char32_t c = arealist::cp437ToCodePoint(static_cast<unsigned char>(byte));
      require(c >= 0x20 && (c < 0x7F || c >= 0xA0), "no glyph is a control character");
      std::string form;
      arealist::appendUtf8(form, c);
      made.insert(form);
    }
    return made;
  }();
  return forms;
}

// The number of glyphs in `text`, which must be nothing but glyphs and line feeds
// (counted apart). A glyph's length is what its first byte says in UTF-8.
std::size_t glyphCount(std::string_view text, std::size_t& lineFeeds) {
  std::size_t count = 0;
  while (!text.empty()) {
    const auto lead = static_cast<unsigned char>(text.front());
    if (lead == '\n') {
      ++lineFeeds;
      text.remove_prefix(1);
      continue;
    }
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    require(glyphs().contains(text.substr(0, length)),
            "the terminal text is glyphs of the code page and line feeds");
    text.remove_prefix(std::min(length, text.size()));
    ++count;
  }
  return count;
}

void checkPlainText(const arealist::DisplayScreen& screen, const std::string& plain) {
  std::size_t lines = 0;
  std::size_t cells = 0;
  for (const arealist::Screen& shown : screen.screens) {
    lines += shown.lines.size();
    for (const arealist::ScreenLine& line : shown.lines) {
      cells += line.size();
    }
  }
  std::size_t lineFeeds = 0;
  require(glyphCount(plain, lineFeeds) == cells, "the terminal text shows one glyph a cell");
  require(lineFeeds == lines, "the terminal text ends each line with a line feed");
}

// The coloured text without its SGR and clear-screen sequences, which must be all the
// escapes it holds.
std::string withoutSequences(std::string_view coloured) {
  std::string text;
  std::size_t i = 0;
  while (i < coloured.size()) {
    if (coloured[i] != '\x1b') {
      text += coloured[i++];
      continue;
    }
    if (coloured.compare(i, 7, "\x1b[H\x1b[2J") == 0) {
      i += 7;
      continue;
    }
    require(coloured.compare(i, 2, "\x1b[") == 0, "every escape of the coloured text opens a CSI");
    std::size_t end = i + 2;
    while (end < coloured.size() &&
           ((coloured[end] >= '0' && coloured[end] <= '9') || coloured[end] == ';')) {
      ++end;
    }
    require(end < coloured.size() && coloured[end] == 'm',
            "every sequence of the coloured text is an SGR sequence");
    i = end + 1;
  }
  return text;
}

bool isPageTag(std::string_view tag) {
  static const std::string_view kTags[] = {
      "<!DOCTYPE html>", "<html lang=\"en\">",
      "<head>",          "<meta charset=\"utf-8\">",
      "<title>",         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">",
      "</title>",        "<style>",
      "</style>",        "</head>",
      "<body>",          "<pre class=\"screen\">",
      "</pre>",          "</span>",
      "</body>",         "</html>"};
  for (std::string_view known : kTags) {
    if (tag == known) {
      return true;
    }
  }
  // A cell's colours: <span class="fN bN"> or with " k" (blinking).
  std::string_view classes = tag;
  if (!classes.starts_with("<span class=\"f") || !classes.ends_with("\">")) {
    return false;
  }
  classes = classes.substr(14, classes.size() - 16);
  return classes.find_first_not_of("0123456789 bk") == std::string_view::npos;
}

// The page's text between "<pre class=...>\n" and "</pre>", each screen's, entities
// decoded, checking every tag on the way.
std::string pageScreenText(std::string_view page) {
  const std::string_view kEntities[][2] = {
      {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}};
  std::string text;
  bool inScreen = false;
  std::size_t i = 0;
  while (i < page.size()) {
    if (page[i] == '<') {
      const std::size_t end = page.find('>', i);
      require(end != std::string_view::npos, "every tag of the page is closed");
      const std::string_view tag = page.substr(i, end + 1 - i);
      require(isPageTag(tag), "the page holds no markup but its own", std::string(tag));
      i = end + 1;
      if (tag == "<pre class=\"screen\">") {
        require(page.compare(i, 1, "\n") == 0, "a screen's block begins with a line feed");
        ++i;
        inScreen = true;
      } else if (tag == "</pre>") {
        inScreen = false;
      }
      continue;
    }
    if (page[i] == '&') {
      bool known = false;
      for (const auto& [entity, character] : kEntities) {
        if (page.compare(i, entity.size(), entity) == 0) {
          if (inScreen) {
            text += character;
          }
          i += entity.size();
          known = true;
          break;
        }
      }
      require(known, "every \"&\" of the page opens one of its entities");
      continue;
    }
    require(page[i] != '>', "no \">\" of the page stands outside a tag");
    if (inScreen) {
      text += page[i];
    }
    ++i;
  }
  return text;
}

// A file with no byte that opens a code, ends a line or clears the screen.
bool onlyShownBytes(std::string_view bytes) {
  return bytes.find_first_of(std::string_view("@\r\f\x12", 4)) == std::string_view::npos;
}

void checkScreen(std::string_view bytes, const arealist::DisplayScreen& screen) {
  for (const arealist::Screen& shown : screen.screens) {
    require(!shown.lines.empty(), "a screen shows at least one line");
    for (const arealist::ScreenLine& line : shown.lines) {
      for (const arealist::ScreenCell& cell : line) {
        require(cell.attribute.foreground < 16 && cell.attribute.background < 8,
                "a cell's colours are PC colours");
      }
    }
  }
  if (!bytes.empty() && onlyShownBytes(bytes)) {
    require(screen.screens.size() == 1 && screen.screens[0].lines.size() == 1 &&
                screen.screens[0].lines[0].size() == bytes.size(),
            "a file without codes and line ends is one line of its bytes");
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      require(screen.screens[0].lines[0][i].byte == static_cast<unsigned char>(bytes[i]),
              "a file without codes and line ends shows its bytes as they are");
    }
  }
}

const arealist::testing::fixture::ScratchDirectory& scratch() {
  static const arealist::testing::fixture::ScratchDirectory directory(
      "arealist-view-fuzz", arealist::fuzz::scratchBase());
  return directory;
}

void checkLoader(const std::string& bytes) {
  const std::string refusal = arealist::displayRefusal(bytes);
  require(refusal.empty() ==
              (bytes.size() <= arealist::kDisplayFileLimit &&
               bytes.substr(0, arealist::kDisplayProbeLength).find('\0') == std::string::npos),
          "a display file is refused when larger than 1 MiB or with a NUL in its first 4 KB");
  const std::filesystem::path file = scratch().path() / "CONFLIST.BBS";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    require(static_cast<bool>(out), "the scratch file is written");
  }
  const arealist::LoadedDisplayFile loaded = arealist::loadDisplayFile(file.string());
  require(loaded.loaded == refusal.empty() &&
              (loaded.loaded ? loaded.bytes == bytes : loaded.reason == refusal),
          "the loader gives the file's bytes, or the refusal's reason");
  require(!arealist::loadDisplayFile(scratch().path().string()).loaded &&
              !arealist::loadDisplayFile((scratch().path() / "MISSING.BBS").string()).loaded,
          "a folder and a file that is not there are not loaded");
}

void checkCommand(unsigned char control, const std::string& path, const std::string& bytes,
                  const arealist::DisplayScreen& screen) {
  const char* const kOptions[][2] = {
      {nullptr, nullptr},  {"--plain", nullptr},   {"--html", nullptr},   {"--plain", "--html"},
      {"--help", nullptr}, {"--version", nullptr}, {"--colour", nullptr}, {"--", nullptr}};
  const auto& options = kOptions[(control >> 1) & 7];
  std::vector<std::string> arguments;
  for (const char* option : options) {
    if (option != nullptr) {
      arguments.push_back(option);
    }
  }
  arguments.push_back(path);
  const bool secondUnreadable = (control & 64) != 0;
  if (secondUnreadable) {
    arguments.push_back("MISSING.BBS");
  }
  arealist::ViewEnvironment environment;
  environment.outputIsTerminal = (control & 16) != 0;
  environment.noColour = (control & 32) != 0 ? "1" : "";
  environment.load = [&](const std::string& name) {
    arealist::LoadedDisplayFile file;
    if (name == path) {
      file.reason = arealist::displayRefusal(bytes);
      file.loaded = file.reason.empty();
      file.bytes = file.loaded ? bytes : std::string();
    } else {
      file.reason = "No such file or directory";
    }
    return file;
  };
  std::ostringstream out;
  std::ostringstream err;
  const int status = arealist::runView(arguments, environment, out, err);

  const int choice = (control >> 1) & 7;
  if (choice == 3 || choice == 6) {
    require(status == arealist::kViewUsageError && out.str().empty(),
            "a usage error shows nothing and exits 2");
    return;
  }
  if (choice == 4 || choice == 5) {
    require(status == arealist::kViewShown && err.str().empty(), "--help and --version exit 0");
    return;
  }
  const bool shown = arealist::displayRefusal(bytes).empty();
  std::string expected;
  if (shown) {
    if (choice == 2) {
      expected = arealist::renderHtml(screen, arealist::fileNameOf(path));
    } else {
      const bool colour =
          choice != 1 && environment.outputIsTerminal && environment.noColour.empty();
      expected = arealist::renderTerminal(screen, colour);
    }
  }
  require(out.str() == expected, "the command shows what the renderer gives");
  require(
      status == (shown && !secondUnreadable ? arealist::kViewShown : arealist::kViewFileUnreadable),
      "the command exits 1 when a file cannot be shown, else 0");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const unsigned char control = data[0];
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const bool rip = (control & 1) != 0;
  const std::string path = rip ? "C:\\WC30\\DISP\\CONFLIST.RIP" : "C:\\WC30\\DISP\\CONFLIST.BBS";
  require(arealist::isRipPath(path) == rip, "a path with \".RIP\" names a RIP file");

  if ((control & 128) != 0) {
    checkLoader(bytes);
  }
  const arealist::DisplayScreen screen = arealist::readDisplayScreen(bytes, rip);
  checkScreen(bytes, screen);
  if (bytes.find('\x12') == std::string::npos) {
    const arealist::DisplayScreen other = arealist::readDisplayScreen(bytes, !rip);
    require(other.screens.size() == screen.screens.size(),
            "without a DC2, a RIP file reads as an ordinary one");
    for (std::size_t i = 0; i < other.screens.size(); ++i) {
      require(other.screens[i].cleared == screen.screens[i].cleared &&
                  other.screens[i].lines == screen.screens[i].lines,
              "without a DC2, a RIP file reads as an ordinary one");
    }
  }

  const std::string plain = arealist::renderTerminal(screen, false);
  checkPlainText(screen, plain);
  require(withoutSequences(arealist::renderTerminal(screen, true)) == plain,
          "the coloured terminal text is the plain one with its colour sequences");
  require(pageScreenText(arealist::renderHtml(screen, arealist::fileNameOf(path))) == plain,
          "the page's screens hold the terminal text");
  // The title is the file's name, escaped: a name of the fuzzer's bytes too.
  const std::string title = bytes.substr(0, 64);
  const std::string page = arealist::renderHtml(arealist::DisplayScreen{}, title);
  pageScreenText(page);

  checkCommand(control, path, bytes, screen);
  return 0;
}
