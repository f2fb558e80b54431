/*
 * Splits a byte stream into text, line ends and escape sequences and turns them into calls on a
 * ConsoleDrawing. ConsoleTextBuffer passes stream output to ConsoleTextReader, which keeps
 * unfinished characters and sequences between reads and tracks the colours; Win32ConsoleDrawing
 * carries the calls out on the screen buffer. Text is drawn before a sequence or line end is
 * handled, so each piece gets the colours and place that held when it was written.
 */
#include "host/win32/console_text_win32.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

#include "host/win32/text_win32.h"

namespace arealist {
namespace {

constexpr char kEscape = '\x1b';
// The PC colour of terminal colour k (the table is its own inverse).
constexpr std::array<WORD, 8> kPcColour = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr WORD kForeground = 0x0F;
constexpr WORD kBackground = 0xF0;
// The longest sequence taken; a longer one is passed over whole.
constexpr std::size_t kLongestSequence = 64;

// The numbers of a sequence's parameters; an empty one is 0.
std::vector<int> numbersOf(std::string_view parameters) {
  // The list has at least one number, even for empty parameters, so callers may read the first
  // without a check. "5;10" gives 5 and 10; a field that does not start with a number, such as
  // "?25", stays 0.
  std::vector<int> numbers;
  for (;;) {
    const std::size_t end = parameters.find(';');
    const std::string_view field = parameters.substr(0, end);
    int number = 0;
    std::from_chars(field.data(), field.data() + field.size(), number);
    numbers.push_back(number);
    if (end == std::string_view::npos) {
      return numbers;
    }
    parameters.remove_prefix(end + 1);
  }
}

// How many bytes the UTF-8 character that `lead` begins takes; 1 for a byte that
// begins none.
std::size_t utf8Length(unsigned char lead) {
  return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

// Where a character cut off at the end of `text` begins; text.size() when none is.
std::size_t cutCharacterStart(std::string_view text) {
  // Three bytes back is enough, since a cut character of at most four bytes lacks at least one.
  // For text ending in E2 95, the lead byte E2 is found at back = 2 and needs 3 bytes, so the cut
  // is at size - 2.
  for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    const auto byte = static_cast<unsigned char>(text[text.size() - back]);
    if ((byte & 0xC0) != 0x80) {
      return utf8Length(byte) > back ? text.size() - back : text.size();
    }
  }
  return text.size();
}

}  // namespace

ConsoleTextReader::ConsoleTextReader(ConsoleDrawing& console, WORD found)
    : console_(console), found_(found), attribute_(found) {}

void ConsoleTextReader::read(std::string_view bytes) {
  for (char c : bytes) {
    if (overlong_) {
      // A byte from 0x40 to 0x7E is the final one: it ends the skipping and is itself dropped.
      overlong_ = c < 0x40 || c > 0x7E;
      continue;
    }
    if (!escape_.empty()) {
      escape_ += c;
      // The '[' lies in the range of final bytes too, which is why a sequence may end only from
      // its third byte on.
      const bool controlSequence = escape_.size() >= 2 && escape_[1] == '[';
      if (!controlSequence) {
        // ESC and one character: a sequence the console is not given.
        escape_.clear();
      } else if (escape_.size() > kLongestSequence) {
        escape_.clear();
        // The byte that goes over the limit may be the final one; then nothing is left to skip.
        overlong_ = c < 0x40 || c > 0x7E;
      } else if (escape_.size() > 2 && c >= 0x40 && c <= 0x7E) {
        // Drops ESC, '[' and the final byte: for ESC [5;10H, 7 bytes long, the 4 bytes "5;10"
        // remain.
        sequence(c, std::string_view(escape_).substr(2, escape_.size() - 3));
        escape_.clear();
      }
      continue;
    }
    if (c == kEscape) {
      drawText();
      escape_ += c;
    } else if (c == '\n') {
      drawText();
      console_.lineEnd();
    } else {
      text_ += c;
    }
  }
  // Drawn as far as whole characters go.
  const std::size_t cut = cutCharacterStart(text_);
  // Saved first because drawText empties text_; the cut-off bytes then start the next read.
  const std::string rest = text_.substr(cut);
  text_.resize(cut);
  drawText();
  text_ = rest;
}

void ConsoleTextReader::drawText() {
  if (!text_.empty()) {
    console_.text(utf8ToWide(text_));
    text_.clear();
  }
}

void ConsoleTextReader::sequence(char final, std::string_view parameters) {
  if (final == 'm') {
    selectGraphics(parameters);
  } else if (final == 'H') {
    std::vector<int> place = numbersOf(parameters);
    // Sequence positions count from 1 and moveTo counts from 0, so "5;10" becomes row 4, column 9.
    // A missing or zero number means the first row or column.
    const int row = place[0] > 0 ? place[0] - 1 : 0;
    const int column = place.size() > 1 && place[1] > 0 ? place[1] - 1 : 0;
    console_.moveTo(row, column);
  } else if (final == 'J') {
    // A missing number reads as 0, which erases from the cursor on; 1 is passed over.
    const int how = numbersOf(parameters)[0];
    if (how == 0 || how == 2 || how == 3) {
      console_.erase(how != 0);
    }
  }
}

void ConsoleTextReader::selectGraphics(std::string_view parameters) {
  for (int number : numbersOf(parameters)) {
    // Used as a table index only in the colour ranges below, whose last digits run from 0 to 7.
    const auto k = static_cast<std::size_t>(number % 10);
    if (number == 0) {
      attribute_ = found_;
      bold_ = false;
      blink_ = false;
    } else if (number == 1 || number == 22) {
      // Bold and blink are kept out of attribute_, so 22 or 25 can end them without losing the
      // intensity that a 90-97 or 100-107 colour brought.
      bold_ = number == 1;
    } else if (number == 5 || number == 6 || number == 25) {
      blink_ = number != 25;
    } else if ((number >= 30 && number <= 37) || (number >= 90 && number <= 97)) {
      const WORD intense = number >= 90 ? FOREGROUND_INTENSITY : 0;
      attribute_ = static_cast<WORD>((attribute_ & ~kForeground) | kPcColour[k] | intense);
    } else if ((number >= 40 && number <= 47) || (number >= 100 && number <= 107)) {
      const WORD intense = number >= 100 ? BACKGROUND_INTENSITY : 0;
      attribute_ = static_cast<WORD>((attribute_ & ~kBackground) | (kPcColour[k] << 4) | intense);
    } else if (number == 39) {
      attribute_ = static_cast<WORD>((attribute_ & ~kForeground) | (found_ & kForeground));
    } else if (number == 49) {
      attribute_ = static_cast<WORD>((attribute_ & ~kBackground) | (found_ & kBackground));
    }
  }
  // One call after all the numbers. With 07 as found, "0;5;91;41" sets 0C for the foreground, 4C
  // with the background, and blinking makes it CC.
  console_.colours(static_cast<WORD>(attribute_ | (bold_ ? FOREGROUND_INTENSITY : 0) |
                                     (blink_ ? BACKGROUND_INTENSITY : 0)));
}

void Win32ConsoleDrawing::text(std::wstring_view text) {
  writeConsoleText(output_, text);
  lineHasText_ = true;
}

void Win32ConsoleDrawing::lineEnd() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  // Column 0 alone does not show a wrap, since an empty line starts there too; text must also have
  // been drawn. If the console cannot be queried, the line break is written.
  const bool wrappedAlready = lineHasText_ && ::GetConsoleScreenBufferInfo(output_, &info) != 0 &&
                              info.dwCursorPosition.X == 0;
  if (!wrappedAlready) {
    writeConsoleText(output_, L"\n");
  }
  lineHasText_ = false;
}

void Win32ConsoleDrawing::colours(WORD attribute) {
  ::SetConsoleTextAttribute(output_, attribute);
}

void Win32ConsoleDrawing::moveTo(int row, int column) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (::GetConsoleScreenBufferInfo(output_, &info) == 0) {
    return;
  }
  const SMALL_RECT& window = info.srWindow;
  // The position is relative to the visible window, while the console wants buffer coordinates.
  // Right and Bottom are inclusive, so a place beyond the window lands on its last column or row.
  COORD place{static_cast<SHORT>(std::min(window.Left + column, static_cast<int>(window.Right))),
              static_cast<SHORT>(std::min(window.Top + row, static_cast<int>(window.Bottom)))};
  ::SetConsoleCursorPosition(output_, place);
  // Otherwise a move to column 0 after some text would pass for a wrap, and the next line end
  // would be lost.
  lineHasText_ = false;
}

void Win32ConsoleDrawing::erase(bool whole) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (::GetConsoleScreenBufferInfo(output_, &info) == 0) {
    return;
  }
  const SMALL_RECT& window = info.srWindow;
  const int width = info.dwSize.X;
  const COORD start = whole ? COORD{0, window.Top} : info.dwCursorPosition;
  // Counts whole buffer rows down to the window's bottom, less the cells before the start. With 80
  // columns, bottom row 24 and a start at row 4, column 9, that is 21 * 80 - 9 = 1671.
  const int cells = (window.Bottom - start.Y + 1) * width - start.X;
  DWORD done = 0;
  ::FillConsoleOutputCharacterW(output_, L' ', static_cast<DWORD>(cells), start, &done);
  ::FillConsoleOutputAttribute(output_, info.wAttributes, static_cast<DWORD>(cells), start, &done);
}

// No put area is ever set, so single characters arrive here one by one; the reader holds a
// character's bytes until it is complete.
ConsoleTextBuffer::int_type ConsoleTextBuffer::overflow(int_type c) {
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    const char byte = traits_type::to_char_type(c);
    reader_.read(std::string_view(&byte, 1));
  }
  return traits_type::not_eof(c);
}

std::streamsize ConsoleTextBuffer::xsputn(const char* data, std::streamsize count) {
  reader_.read(std::string_view(data, static_cast<std::size_t>(count)));
  return count;
}

int ConsoleTextBuffer::sync() {
  // Each piece is drawn as it comes, but for a character or sequence it cuts off.
  return 0;
}

}  // namespace arealist
