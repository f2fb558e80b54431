// The preview's text on a Windows console: UTF-8 with the ECMA-48 sequences a terminal
// takes (SGR colours, the cursor sent home, the display erased), drawn with the
// console's own calls and cell attributes, so that it shows alike on every console:
// consoles before Windows 10 take no sequences at all, and wine's console accepts
// ENABLE_VIRTUAL_TERMINAL_PROCESSING but keeps each sequence's characters in cells
// of their own, so a coloured line wraps long before its end.
//
// The colours are the PC's, which are the console's own: SGR 30-37 and 90-97 set the
// foreground (terminal colour k is PC colour (0, 4, 2, 6, 1, 5, 3, 7)[k], 90-97 the
// intense ones), 40-47 and 100-107 the background, 1 makes the foreground intense, 5
// (blinking) the background, as the console cannot blink, and 0, 39 and 49 give back
// the console's colours as found. ESC [ H sends the cursor to the window's top left
// (ESC [ row ; column H to that cell of the window), ESC [ 2 J erases the window (0 J
// from the cursor on). Any other sequence is passed over: none of its characters
// reaches the console. A line feed ends the line as a terminal does, which waits at
// the last column: a line that has just filled the console's width (and so moved the
// cursor to the next row's start) gets no second line break.
#pragma once

#include <windows.h>

#include <streambuf>
#include <string>
#include <string_view>

namespace arealist {

// What the text asks of a console.
class ConsoleDrawing {
 public:
  virtual ~ConsoleDrawing() = default;
  // Text at the cursor, which moves on (and wraps at the console's width).
  virtual void text(std::wstring_view text) = 0;
  // The end of a line: the cursor to the start of the next row.
  virtual void lineEnd() = 0;
  // The cell attribute of the text from now on.
  virtual void colours(WORD attribute) = 0;
  // The cursor to row `row`, column `column` of the window (0-based).
  virtual void moveTo(int row, int column) = 0;
  // Erases the window (`whole`), or its cells from the cursor on, in the current
  // colours.
  virtual void erase(bool whole) = 0;
};

// Reads the text as it comes, in pieces cut anywhere, and draws each piece on
// `console` at once, but for a character or a sequence it cuts off, which waits for
// the next piece. `found` is the console's attribute as found, which SGR 0 gives back.
class ConsoleTextReader {
 public:
  ConsoleTextReader(ConsoleDrawing& console, WORD found);
  void read(std::string_view bytes);

 private:
  void drawText();
  void sequence(char final, std::string_view parameters);
  void selectGraphics(std::string_view parameters);

  ConsoleDrawing& console_;
  WORD found_;
  WORD attribute_;
  bool bold_ = false;
  bool blink_ = false;
  // Within a sequence too long to take, until its final character.
  bool overlong_ = false;
  // Text not yet drawn, and a sequence begun (from its ESC).
  std::string text_;
  std::string escape_;
};

// The drawing on the console screen buffer `output` with the system's calls.
class Win32ConsoleDrawing : public ConsoleDrawing {
 public:
  explicit Win32ConsoleDrawing(HANDLE output) : output_(output) {}
  void text(std::wstring_view text) override;
  void lineEnd() override;
  void colours(WORD attribute) override;
  void moveTo(int row, int column) override;
  void erase(bool whole) override;

 private:
  HANDLE output_;
  // Text has been drawn since the line began.
  bool lineHasText_ = false;
};

// A stream buffer that draws what is written to it on the console `output`.
class ConsoleTextBuffer : public std::streambuf {
 public:
  ConsoleTextBuffer(HANDLE output, WORD found) : drawing_(output), reader_(drawing_, found) {}

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* data, std::streamsize count) override;
  int sync() override;

 private:
  Win32ConsoleDrawing drawing_;
  ConsoleTextReader reader_;
};

}  // namespace arealist
