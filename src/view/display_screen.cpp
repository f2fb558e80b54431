#include "view/display_screen.h"

#include <cstddef>
#include <utility>

#include "base/text.h"

namespace arealist {
namespace {

constexpr unsigned char kCarriageReturn = 13;
constexpr unsigned char kLineFeed = 10;
constexpr unsigned char kFormFeed = 12;
constexpr unsigned char kRipMark = 18;  // DC2

// The value of one upper-case hexadecimal digit, or -1.
int upperHexValue(unsigned char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

bool isDigit(unsigned char c) {
  return c >= '0' && c <= '9';
}

// Builds the screens cell by cell.
class ScreenBuilder {
 public:
  void put(unsigned char byte) { line_.push_back({byte, attribute_}); }

  void endLine() {
    current_.lines.push_back(std::move(line_));
    line_.clear();
  }

  // A clear ends the screen shown so far, its unfinished line included.
  void clear() {
    endScreen();
    current_ = Screen{};
    current_.cleared = true;
  }

  void setAttribute(const TextAttribute& attribute) { attribute_ = attribute; }

  DisplayScreen finish() {
    endScreen();
    return std::move(result_);
  }

 private:
  // Ends the current screen, its unfinished line included; a screen with no line
  // is left out.
  void endScreen() {
    if (!line_.empty()) {
      endLine();
    }
    if (!current_.lines.empty()) {
      result_.screens.push_back(std::move(current_));
    }
  }

  DisplayScreen result_;
  Screen current_;
  ScreenLine line_;
  TextAttribute attribute_;
};

// The length of the colour or clear-screen code that starts at `at` (an "@"), or 0
// when that "@" opens no code. Sets `attribute` or `clears` for the code found.
std::size_t displayCodeAt(std::string_view bytes, std::size_t at, TextAttribute& attribute,
                          bool& clears) {
  clears = false;
  if (bytes.compare(at, 5, "@CLS@") == 0) {
    clears = true;
    return 5;
  }
  if (at + 3 >= bytes.size() || bytes[at + 3] != '@') {
    return 0;
  }
  const int background = upperHexValue(static_cast<unsigned char>(bytes[at + 1]));
  const int foreground = upperHexValue(static_cast<unsigned char>(bytes[at + 2]));
  if (background < 0 || foreground < 0) {
    return 0;
  }
  attribute.foreground = static_cast<std::uint8_t>(foreground);
  attribute.background = static_cast<std::uint8_t>(background & 7);
  attribute.blink = background >= 8;
  attribute.coloured = true;
  return 4;
}

// Whether a CR LF, a form feed or a clear-screen code starts in [from, to): the line
// (and the screen) ends there.
bool lineEndsWithin(std::string_view bytes, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if ((c == kCarriageReturn && i + 1 < bytes.size() &&
         static_cast<unsigned char>(bytes[i + 1]) == kLineFeed) ||
        c == kFormFeed || bytes.compare(i, 5, "@CLS@") == 0) {
      return true;
    }
  }
  return false;
}

// The length of the mark that opens a RIP entry at `at` (a DC2), or 0 when none opens
// there. The mark is DC2, "3" and the conference number: three digits, or four for
// conference 1000. The entry repeats its number before the DC2 that closes it, which
// tells "1000" from conference 100 with a name that begins with "0". Only the bytes up
// to the next DC2 are looked at, so a file of marks is read in one pass.
std::size_t ripEntryMarkAt(std::string_view bytes, std::size_t at) {
  if (at + 4 >= bytes.size() || bytes[at + 1] != '3') {
    return 0;
  }
  for (std::size_t i = at + 2; i < at + 5; ++i) {
    if (!isDigit(static_cast<unsigned char>(bytes[i]))) {
      return 0;
    }
  }
  if (bytes.compare(at + 2, 4, "1000") == 0) {
    const std::size_t close = bytes.find(static_cast<char>(kRipMark), at + 6);
    if (close == std::string_view::npos || lineEndsWithin(bytes, at + 6, close)) {
      return 6;
    }
    std::string_view entry = bytes.substr(at + 6, close - (at + 6));
    while (!entry.empty() && entry.back() == ' ') {
      entry.remove_suffix(1);
    }
    if (entry.ends_with("1000")) {
      return 6;
    }
  }
  return 5;
}

}  // namespace

bool isRipPath(std::string_view path) {
  return upperAscii(path).find(".RIP") != std::string::npos;
}

DisplayScreen readDisplayScreen(std::string_view bytes, bool ripMode) {
  ScreenBuilder screen;
  TextAttribute attribute;
  bool inRipEntry = false;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == kCarriageReturn && i + 1 < bytes.size() &&
        static_cast<unsigned char>(bytes[i + 1]) == kLineFeed) {
      screen.endLine();
      inRipEntry = false;
      i += 2;
      continue;
    }
    if (c == kFormFeed) {
      screen.clear();
      inRipEntry = false;
      ++i;
      continue;
    }
    if (c == '@') {
      bool clears = false;
      if (const std::size_t length = displayCodeAt(bytes, i, attribute, clears); length > 0) {
        if (clears) {
          screen.clear();
          inRipEntry = false;
        } else {
          screen.setAttribute(attribute);
        }
        i += length;
        continue;
      }
    }
    if (ripMode && c == kRipMark) {
      if (inRipEntry) {
        inRipEntry = false;
        ++i;
        continue;
      }
      if (const std::size_t length = ripEntryMarkAt(bytes, i); length > 0) {
        inRipEntry = true;
        i += length;
        continue;
      }
    }
    screen.put(c);
    ++i;
  }
  return screen.finish();
}

}  // namespace arealist
